#include "tools/simbridge/RegistryKey.h"

#include <cstring>

ERegStatus CRegistryKey::Open(ERegRoot root, const std::string &path, ERegView view) {
  Close();
  m_Root = root;
  m_View = view;
  m_Path = path;
  const CRegistryStore::SKey *key = m_Store.Find(root, view, path);
  if (!key)
    return ERegStatus::NotFound;
  if (key->openError) {
    m_LastError = key->openError;
    return ERegStatus::Failed;
  }
  m_Key = key;
  return ERegStatus::Ok;
}

void CRegistryKey::Close() { m_Key = nullptr; }

ERegStatus CRegistryKey::ListSubKeys(std::vector<std::string> &names) const {
  names.clear();
  if (!m_Key)
    return ERegStatus::Failed;
  for (const std::string &name : m_Key->subKeys) {
    if (name.size() >= bufferSize)
      return ERegStatus::Failed;
    names.push_back(name);
  }
  return ERegStatus::Ok;
}

ERegStatus CRegistryKey::ListValues(std::vector<std::string> &names) const {
  names.clear();
  if (!m_Key)
    return ERegStatus::Failed;
  for (const auto &value : m_Key->values) {
    if (value.first.size() >= bufferSize)
      return ERegStatus::Failed;
    names.push_back(value.first);
  }
  return ERegStatus::Ok;
}

std::string CRegistryKey::ReadValue(const std::string &name) const {
  if (!m_Key)
    return std::string();
  auto it = m_Key->values.find(name);
  if (it == m_Key->values.end() || it->second.size() > bufferSize)
    return std::string();
  return std::string(it->second.c_str(), strnlen(it->second.c_str(), it->second.size()));
}
