/*
 * Provides the base on which the model tree's classes are built. make_node is the way in: it
 * allocates a node, links it to its parent and calls construct, where the class registers handlers
 * by name. Parse then drives those handlers from an XML element, passing attribute and parameter
 * values in an SAttrInfo that converts them on request. Nodes refer to their parent weakly, so
 * whoever creates a child must keep the returned pointer.
 */
#pragma once
// The model tree's base classes: numbered objects, tree nodes that fill
// themselves from an XML element through handler registries, the one way to
// make a node, and the visitor interface.

#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/Reader/MdlPos.h"
#include "ModelGen/Reader/XMLParse.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace MdlTree {

// A non-owning pointer argument; may be null.
template <class T> class plain_ptr {
public:
  plain_ptr(T *p = nullptr) : m_p(p) {}
  template <class U> plain_ptr(U *p) : m_p(p) {}
  // Takes no share in the ownership, so the caller's shared_ptr must outlive the use of this
  // pointer.
  template <class U> plain_ptr(const std::shared_ptr<U> &p) : m_p(p.get()) {}
  template <class U> plain_ptr(const plain_ptr<U> &p) : m_p(p.get()) {}
  T *get() const { return m_p; }
  T *operator->() const { return m_p; }
  T &operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }

private:
  T *m_p;
};

class CNode;
// Declared ahead so that the friend declarations below can name it.
template <class T, class... A> std::shared_ptr<T> make_node(plain_ptr<CNode> parent, A &&...args);

// Only make_node can create the token, so nodes exist only through it.
class use_make_node {
  use_make_node() = default;
  template <class T, class... A> friend std::shared_ptr<T> make_node(plain_ptr<CNode>, A &&...);
};

class CObject {
public:
  CObject();
  virtual ~CObject();

  int32_t id;
  static int32_t NextId;
  static int32_t BreakNextId;

  void initObjectId();
  std::string formatId() const;
  std::string getClassName() const;
};

// The role tells the visitor under which name the owner holds the node. To descend, the visitor
// calls accept on the node it was given.
class CVisitor {
public:
  virtual void visit(CNode *node, const char *role) = 0;
};

class CNode : public CObject, public std::enable_shared_from_this<CNode> {
public:
  // Tells an attribute written on the element itself from a parameter given in a P child.
  enum EAttrType : int32_t { AttrType_XMLAttr = 0, AttrType_Param = 1 };

  // What a handler gets for one value. For a parameter, xml is the element that owns the P child,
  // not the P itself, so messages show the owner's path and the parameter's name.
  struct SAttrInfo {
    CNode *node;
    SXMLNode::ptr xml;
    EAttrType kind;
    std::string name;
    std::string value;

    std::string getStringValue() const { return value; }
    // The readers stop the run with the "Invalid value" line on bad forms.
    int getIntValue() const;
    // Lets a handler test a value that may be something else, since getIntValue ends the run on
    // it.
    bool isIntValue() const;
    bool getBoolValue() const;
    double getDoubleValue() const;
    // A number of this parameter given as text (a list element).
    double toDouble(const std::string &text) const;
    std::vector<std::string> getStringVectorValue() const;
    // A mismatch only warns, unlike the failing conversions above.
    void expectValue(const std::string &expected) const;
    [[noreturn]] void raiseInvalid() const;
  };

  struct SParseElement {
    // Means still awaited: it is cleared once the handler has run.
    bool mandatory = false;
    std::function<void(const SXMLNode::ptr &)> handler;
  };

  struct SParseAttr {
    EAttrType kind = AttrType_XMLAttr;
    bool mandatory = false;
    std::function<void(const SAttrInfo &)> handler;
  };

  explicit CNode(use_make_node) {}
  ~CNode() override;

  virtual void ParseElement(const SXMLNode::ptr &xml, const std::string &prefix);
  virtual void ParseObject(const SXMLNode::ptr &xml);
  virtual void ParseAttr(const SXMLNode::ptr &xml, EAttrType kind, const std::string &name,
                         const std::string &value);
  virtual void ParseP(const SXMLNode::ptr &xml, const std::string &prefix);
  virtual void SubParse(const SXMLNode::ptr &xml, const std::string &prefix);
  virtual void Parse(const SXMLNode::ptr &xml);
  // Parse does not call this.
  virtual void PostParse() {}
  virtual void ParseMissing(const SXMLNode::ptr &xml);
  // By default a node shows the visitor no children.
  virtual void accept(CVisitor *visitor) {}
  virtual std::string formatNode() const;
  virtual std::string formatNodePath() const;

  // Not virtual: make_node calls the version of the class being made. A class with its own
  // construct must call this one too, or P and Object stay unregistered. Work that needs the
  // parent or shared_from_this belongs here, as neither is available in the constructor.
  void construct();

  void registerParseAttrFunc(const std::string &name, EAttrType kind, bool mandatory,
                             std::function<void(const SAttrInfo &)> handler);
  void registerParseAttrExpectValue(const std::string &name, EAttrType kind, bool mandatory,
                                    const std::string &expected);
  void registerParseAttrIgnore(const std::string &name, EAttrType kind, bool mandatory,
                               const std::string &text = std::string());
  void registerParseElementFunc(const std::string &name, bool mandatory,
                                std::function<void(const SXMLNode::ptr &)> handler);
  void registerParseObject(const std::string &propName, const std::string &className,
                           bool mandatory, std::function<void(const SXMLNode::ptr &)> handler);

  void RaiseUnsupportedElement(const SXMLNode::ptr &xml) const;
  void RaiseUnsupportedAttr(const SXMLNode::ptr &xml, EAttrType kind, const std::string &name,
                            const std::string &value) const;
  void RaiseUnsupportedAttributes(const SXMLNode::ptr &xml) const;
  bool RaiseXMLWarning(const MdlError::CStaticInfo &info, const SXMLNode::ptr &xml,
                       const std::string &msg) const;

  // Shares the node's own count; empty when the node is not a T.
  template <class T = CNode> std::shared_ptr<T> shared_from_this() {
    return std::dynamic_pointer_cast<T>(std::enable_shared_from_this<CNode>::shared_from_this());
  }
  template <class T = CNode> std::shared_ptr<const T> shared_from_this() const {
    return std::dynamic_pointer_cast<const T>(
        std::enable_shared_from_this<CNode>::shared_from_this());
  }
  // The nearest ancestor that is a T; never the node itself.
  template <class T> std::shared_ptr<T> findParent() const {
    for (std::shared_ptr<CNode> p = parent.lock(); p; p = p->parent.lock())
      if (auto t = std::dynamic_pointer_cast<T>(p))
        return t;
    return nullptr;
  }
  // Empty for the root, and also once the parent has been destroyed.
  std::shared_ptr<CNode> getParentNode() const { return parent.lock(); }
  // The parent itself when it is a T, else empty.
  template <class T> std::shared_ptr<T> getParent() const {
    return std::dynamic_pointer_cast<T>(parent.lock());
  }

  CMdlPos getMdlPos() const;

  SXMLNode::ptr xmlNode;
  // Keyed by prefix plus tag.
  std::map<std::string, SParseElement> parseElementInfo;
  // Keyed by PropName, then ClassName.
  std::map<std::pair<std::string, std::string>, SParseElement> parseObjectInfo;
  std::map<std::pair<std::string, EAttrType>, SParseAttr> parseAttrInfo;
  // Weak because parents own their children through shared_ptr; a strong link back would form a
  // cycle that is never freed.
  std::weak_ptr<CNode> parent;
  std::map<std::string, std::string> attributes;
  // Filled from P children; keeps the raw text even after a handler has converted it.
  std::map<std::string, std::string> parameters;

private:
  template <class T, class... A> friend std::shared_ptr<T> make_node(plain_ptr<CNode>, A &&...);
};

// The parent must itself be owned by a shared_ptr, or shared_from_this throws. A null parent makes
// a root. The link is set before construct runs, so construct can already search the ancestors and
// create children of its own.
template <class T, class... A> std::shared_ptr<T> make_node(plain_ptr<CNode> parent, A &&...args) {
  std::shared_ptr<T> node = std::make_shared<T>(use_make_node());
  if (parent)
    node->parent = parent->template shared_from_this<CNode>();
  node->construct(std::forward<A>(args)...);
  return node;
}

} // namespace MdlTree
