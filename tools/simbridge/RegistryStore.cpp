#include "tools/simbridge/RegistryStore.h"

#include <algorithm>
#include <cctype>

std::string CRegistryStore::Normalise(ERegRoot root, ERegView view, const std::string &path) {
  std::string key = root == ERegRoot::LocalMachine ? "HKLM" : "HKCR";
  key += view == ERegView::View64 ? "/64" : "/32";
  for (char c : path)
    key += char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

CRegistryStore::SKey &CRegistryStore::Make(ERegRoot root, ERegView view, const std::string &path) {
  const std::string::size_type cut = path.rfind('\\');
  if (cut != std::string::npos) {
    SKey &parent = Make(root, view, path.substr(0, cut));
    const std::string name = path.substr(cut + 1);
    auto same = [&](const std::string &s) {
      return Normalise(root, view, s) == Normalise(root, view, name);
    };
    if (std::none_of(parent.subKeys.begin(), parent.subKeys.end(), same))
      parent.subKeys.push_back(name);
  }
  return m_Keys[Normalise(root, view, path)];
}

void CRegistryStore::SetValue(ERegRoot root, ERegView view, const std::string &path,
                              const std::string &name, const std::string &value) {
  Make(root, view, path).values[name] = value;
}

void CRegistryStore::AddKey(ERegRoot root, ERegView view, const std::string &path) {
  Make(root, view, path);
}

void CRegistryStore::SetOpenError(ERegRoot root, ERegView view, const std::string &path, int code) {
  Make(root, view, path).openError = code;
}

const CRegistryStore::SKey *CRegistryStore::Find(ERegRoot root, ERegView view,
                                                 const std::string &path) const {
  auto it = m_Keys.find(Normalise(root, view, path));
  return it == m_Keys.end() ? nullptr : &it->second;
}

const CRegistryStore &CRegistryStore::System() {
  static const CRegistryStore empty;
  return empty;
}
