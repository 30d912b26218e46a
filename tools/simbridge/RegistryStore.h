// The registry as the bridge sees it: keys under a root, in a 32- or 64-bit
// view, holding named text values and sub-keys. Linux hosts have no system
// registry, so the system store is empty; tests fill a store of their own.
#pragma once

#include <map>
#include <string>
#include <vector>

enum class ERegRoot { LocalMachine, ClassesRoot };
enum class ERegView { View64, View32 };

class CRegistryStore {
public:
  // Sets a value ("" is the key's default value); creates the key and every
  // key above it.
  void SetValue(ERegRoot root, ERegView view, const std::string &path, const std::string &name,
                const std::string &value);
  void AddKey(ERegRoot root, ERegView view, const std::string &path);
  // Opening the key then fails with this system error code.
  void SetOpenError(ERegRoot root, ERegView view, const std::string &path, int code);

  struct SKey {
    std::map<std::string, std::string> values; // by name
    std::vector<std::string> subKeys;          // names as first added
    int openError = 0;
  };
  // Null when the key does not exist. Paths use backslashes and match
  // without regard to case, as the system registry does.
  const SKey *Find(ERegRoot root, ERegView view, const std::string &path) const;

  // The store that stands for the machine's registry.
  static const CRegistryStore &System();

private:
  SKey &Make(ERegRoot root, ERegView view, const std::string &path);
  static std::string Normalise(ERegRoot root, ERegView view, const std::string &path);

  std::map<std::string, SKey> m_Keys;
};
