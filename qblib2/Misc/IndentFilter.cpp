#include "qblib2/Misc/IndentFilter.h"

#include <boost/iostreams/filtering_stream.hpp>

#include <ostream>
#include <utility>

COutputFilter_AutoIndent::COutputFilter_AutoIndent(std::shared_ptr<SStatus> status)
    : m_status(status ? std::move(status) : std::make_shared<SStatus>()) {}

COutputFilter_AutoIndent::~COutputFilter_AutoIndent() = default;

COutputFilter_AutoIndent *COutputFilter_AutoIndent::get(std::ostream &os) {
  auto *chain = dynamic_cast<boost::iostreams::filtering_ostream *>(&os);
  if (!chain)
    return nullptr;
  for (std::size_t i = 0; i < chain->size(); ++i) {
    if (auto *f = chain->component<COutputFilter_AutoIndent>(int(i)))
      return f;
  }
  return nullptr;
}

COutputFilter_AutoIndent::CAutoIndent::~CAutoIndent() {
  if (m_filter)
    m_filter->setLevel(m_savedLevel);
}

void COutputFilter_AutoIndent::CAutoIndent::init(std::ostream &os) {
  if (m_filter)
    return;
  m_filter = COutputFilter_AutoIndent::get(os);
  if (m_filter)
    m_savedLevel = m_filter->level();
}

void COutputFilter_AutoIndent::CAutoIndent::indent(std::ostream &os, int delta) {
  init(os);
  if (m_filter)
    m_filter->setLevel(m_filter->level() + delta);
}
