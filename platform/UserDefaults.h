#pragma once
// UserDefaults: the user's settings, the platform's user defaults in our form.
//
// Every domain is a property-list file "<domain>.plist" in the root folder, which is
// "$XDG_CONFIG_HOME/quillan" (else "$HOME/.config/quillan") unless setRootDirectory names
// another one (tests, and a host with its own place). A domain whose file is missing or
// damaged, or whose name could leave the root ("", "..", a "/"), reads as empty.
//
// A read looks in the application domain (this object's own file, with the changes made
// through it) and then in the registration domain (registerDefaults). Files are read on
// first use and kept until synchronize(), which writes the application domain when it
// was changed and then reads every file again. Persistent domains of other names (the
// suite's shared preferences) are read with persistentDomainForName.
//
//   UserDefaults& defaults = UserDefaults::standardUserDefaults();
//   defaults.registerDefaults(Value::dictionary({{"FacesEnabled", true}}));
//   bool faces = defaults.boolForKey("FacesEnabled");
//   Value shared = defaults.persistentDomainForName(kSharedDomain);
//
// Thread safety: every member may be called from any thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Export.h"
#include "platform/Value.h"

namespace platform {

class QPLAT_API UserDefaults {
 public:
  // The application domain of the standard user defaults.
  static constexpr const char* kStandardDomain = "quillan";

  // The process-wide standard user defaults.
  static UserDefaults& standardUserDefaults();
  // The root folder that the environment gives.
  static std::string defaultRootDirectory();

  // Defaults whose application domain is `applicationDomain`; an empty root means the
  // default root, taken from the environment at each use.
  explicit UserDefaults(std::string applicationDomain, std::string rootDirectory = "");
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The root folder. Setting it ("" for the default) makes every domain read again.
  std::string rootDirectory() const;
  void setRootDirectory(std::string rootDirectory);
  const std::string& applicationDomain() const { return domain_; }

  // Reads. nil (or nullopt, NO, 0) when no domain holds the key or the value is of
  // another kind. Strings also answer a number's text; the numeric reads also parse a
  // text's leading number; boolForKey also takes the texts "YES" and "true" (any case).
  Value objectForKey(std::string_view key);
  std::optional<std::string> stringForKey(std::string_view key);
  Value arrayForKey(std::string_view key);
  Value dictionaryForKey(std::string_view key);
  std::optional<Bytes> dataForKey(std::string_view key);
  bool boolForKey(std::string_view key);
  int64_t integerForKey(std::string_view key);
  double doubleForKey(std::string_view key);
  // Every key of the registration and application domains (the application's win).
  Value dictionaryRepresentation();

  // Changes of the application domain, kept until synchronize() writes them. setObject
  // answers NO, and changes nothing, for a value without a property-list form; nil
  // removes the key.
  bool setObjectForKey(const Value& value, std::string_view key);
  void removeObjectForKey(std::string_view key);
  // Adds the dictionary's entries to the registration domain (kept in memory only).
  void registerDefaults(const Value& dictionary);

  // The persistent domain of that name; an empty dictionary when it has no readable file.
  Value persistentDomainForName(std::string_view name);

  // Writes the application domain when it was changed (its file read again first, so
  // keys changed by others are kept), then drops every domain read, so that the next
  // reads see the files as they are now. NO when the write fails; the changes are kept.
  bool synchronize();

 private:
  // REQUIRES: mu_ held.
  std::string rootLocked() const;
  std::optional<std::string> fileForDomainLocked(std::string_view name) const;
  const Value& domainLocked(std::string_view name);
  Value lookupLocked(std::string_view key);

  const std::string domain_;
  mutable std::mutex mu_;
  std::string root_;                                                  // "" for the default
  std::map<std::string, Value, std::less<>> files_;                   // domain file path -> dictionary read
  std::map<std::string, std::optional<Value>, std::less<>> changes_;  // nullopt: removed
  ValueDictionary registration_;
};

}  // namespace platform
