// An open registry key: the handful of registry operations the bridge needs,
// over a CRegistryStore.
#pragma once

#include "tools/simbridge/RegistryStore.h"

#include <string>
#include <vector>

enum class ERegStatus { Ok, NotFound, Failed };

class CRegistryKey {
public:
  explicit CRegistryKey(const CRegistryStore &store) : m_Store(store) {}

  // Read access in the given view. Failed leaves the system error code in
  // LastError().
  ERegStatus Open(ERegRoot root, const std::string &path, ERegView view);
  void Close();
  bool IsOpen() const { return m_Key != nullptr; }

  ERegRoot Root() const { return m_Root; }
  ERegView View() const { return m_View; }
  const std::string &Path() const { return m_Path; }
  int LastError() const { return m_LastError; }

  // Names as the system lists them, each at most nameBufferSize - 1 bytes.
  ERegStatus ListSubKeys(std::vector<std::string> &names) const;
  ERegStatus ListValues(std::vector<std::string> &names) const;
  // The value as text up to its first zero byte; a value that does not fit
  // a buffer of bufferSize bytes, or does not exist, is empty.
  std::string ReadValue(const std::string &name) const;

  static constexpr size_t bufferSize = 4096;

private:
  const CRegistryStore &m_Store;
  const CRegistryStore::SKey *m_Key = nullptr;
  ERegRoot m_Root = ERegRoot::LocalMachine;
  ERegView m_View = ERegView::View64;
  std::string m_Path;
  int m_LastError = 0;
};
