/*
 * Answers settings from three layers: unsaved changes, the application's property-list file and
 * registered defaults. Typed getters go through objectForKey, which takes the lock and returns a
 * copy, so conversion happens outside the lock. Setters only record entries in changes_;
 * synchronize merges these into a fresh reading of the file and writes it. The mutex is not
 * recursive, so the Locked helpers expect it held and must not call the public members that take
 * it.
 */
#include "platform/UserDefaults.h"

#include <strings.h>

#include <cstdlib>

#include "platform/FileManager.h"
#include "platform/Path.h"
#include "platform/PropertyList.h"

namespace platform {

UserDefaults& UserDefaults::standardUserDefaults() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static UserDefaults* defaults = new UserDefaults(kStandardDomain);
  return *defaults;
}

std::string UserDefaults::defaultRootDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is ignored, as if it were unset.
  std::string base = config && *config == '/' ? config : Path::appendingPathComponent(Path::homeDirectory(), ".config");
  return Path::appendingPathComponent(base, "quillan");
}

UserDefaults::UserDefaults(std::string applicationDomain, std::string rootDirectory)
    : domain_(std::move(applicationDomain)), root_(std::move(rootDirectory)) {}

std::string UserDefaults::rootLocked() const { return root_.empty() ? defaultRootDirectory() : root_; }

std::string UserDefaults::rootDirectory() const {
  std::lock_guard lock(mu_);
  return rootLocked();
}

void UserDefaults::setRootDirectory(std::string rootDirectory) {
  std::lock_guard lock(mu_);
  root_ = std::move(rootDirectory);
  // Only the files read are dropped. Unsaved changes stay, and the next synchronize() writes them
  // under the new root.
  files_.clear();
}

std::optional<std::string> UserDefaults::fileForDomainLocked(std::string_view name) const {
  // The explicit length 2 puts the NUL into the searched set; a plain literal would end before it.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return std::nullopt;
  }
  return Path::appendingPathComponent(rootLocked(), std::string(name) + ".plist");
}

// The reference may point into files_, so it is valid only until the files are cleared and must
// not be used after the lock is released.
const Value& UserDefaults::domainLocked(std::string_view name) {
  static const Value* empty = new Value(Value::dictionary());
  std::optional<std::string> file = fileForDomainLocked(name);
  if (!file) return *empty;
  auto it = files_.find(*file);
  if (it == files_.end()) {
    Value v = PropertyList::readFile(*file);
    // An unreadable file is remembered as an empty dictionary, so it is not tried again on each
    // lookup.
    it = files_.emplace(*file, v.isDictionary() ? v : *empty).first;
  }
  return it->second;
}

Value UserDefaults::lookupLocked(std::string_view key) {
  Value k(key);
  if (auto change = changes_.find(key); change != changes_.end()) {
    // A removal mark skips the file's value but not the registered one: with 1 in the file and 0
    // registered, a removed key reads as 0.
    if (change->second) return *change->second;
  } else {
    const ValueDictionary& app = domainLocked(domain_).dictionaryValue();
    if (auto it = app.find(k); it != app.end()) return it->second;
  }
  auto it = registration_.find(k);
  return it == registration_.end() ? Value() : it->second;
}

Value UserDefaults::objectForKey(std::string_view key) {
  std::lock_guard lock(mu_);
  return lookupLocked(key);
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) {
  Value v = objectForKey(key);
  // A BOOL counts as a number in Value, so it is excluded explicitly.
  if (v.isText() || (v.isNumber() && !v.isBool())) return v.stringValue();
  return std::nullopt;
}

Value UserDefaults::arrayForKey(std::string_view key) {
  Value v = objectForKey(key);
  return v.isArray() ? v : Value();
}

Value UserDefaults::dictionaryForKey(std::string_view key) {
  Value v = objectForKey(key);
  return v.isDictionary() ? v : Value();
}

std::optional<Bytes> UserDefaults::dataForKey(std::string_view key) {
  Value v = objectForKey(key);
  if (v.isData()) return v.bytes();
  return std::nullopt;
}

bool UserDefaults::boolForKey(std::string_view key) {
  Value v = objectForKey(key);
  if (v.isText()) {
    const std::string& t = v.text();
    // Other texts count by their number: "2" is true, "0" and "no" are false.
    return ::strcasecmp(t.c_str(), "yes") == 0 || ::strcasecmp(t.c_str(), "true") == 0 || v.longLongValue() != 0;
  }
  return v.isNumber() && v.boolValue();
}

int64_t UserDefaults::integerForKey(std::string_view key) {
  Value v = objectForKey(key);
  return v.isNumber() || v.isText() ? v.longLongValue() : 0;
}

double UserDefaults::doubleForKey(std::string_view key) {
  Value v = objectForKey(key);
  return v.isNumber() || v.isText() ? v.doubleValue() : 0.0;
}

Value UserDefaults::dictionaryRepresentation() {
  std::lock_guard lock(mu_);
  ValueDictionary all = registration_;
  for (const auto& [k, v] : domainLocked(domain_).dictionaryValue()) {
    // Changed keys are left out here, or a removed key would reappear with the file's value.
    if (!changes_.count(k.text())) all[k] = v;
  }
  for (const auto& [k, change] : changes_) {
    if (change) all[Value(k)] = *change;
  }
  return Value::dictionary(std::move(all));
}

bool UserDefaults::setObjectForKey(const Value& value, std::string_view key) {
  if (value.isNil()) {
    // Must come before the lock below, since removeObjectForKey takes it itself.
    removeObjectForKey(key);
    return true;
  }
  // A trial run whose output is discarded; it refuses an unstorable value now instead of letting
  // it fail a later synchronize().
  if (!PropertyList::write(value, PropertyList::Format::Binary)) return false;
  std::lock_guard lock(mu_);
  changes_[std::string(key)] = value;
  return true;
}

void UserDefaults::removeObjectForKey(std::string_view key) {
  std::lock_guard lock(mu_);
  // A mark, not an erase: it hides the value in the file and tells synchronize() to delete it
  // there.
  changes_[std::string(key)] = std::nullopt;
}

void UserDefaults::registerDefaults(const Value& dictionary) {
  std::lock_guard lock(mu_);
  for (const auto& [k, v] : dictionary.dictionaryValue()) registration_[k] = v;
}

Value UserDefaults::persistentDomainForName(std::string_view name) {
  std::lock_guard lock(mu_);
  // Shows the file's contents only, so unsaved changes are missing even for the application's own
  // domain.
  return domainLocked(name);
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(mu_);
  // Clearing first makes domainLocked below read the file anew, so the merge starts from what
  // others have written since.
  files_.clear();
  if (changes_.empty()) return true;
  std::optional<std::string> file = fileForDomainLocked(domain_);
  if (!file) return false;
  ValueDictionary merged = domainLocked(domain_).dictionaryValue();
  for (const auto& [k, change] : changes_) {
    if (change) {
      merged[Value(k)] = *change;
    } else {
      merged.erase(Value(k));
    }
  }
  Value domain = Value::dictionary(std::move(merged));
  FileManager::defaultManager().createDirectoryAtPath(rootLocked(), true);
  if (!PropertyList::writeFile(domain, *file, PropertyList::Format::Xml)) return false;
  // Reached only after a successful write; until then the changes remain for another attempt.
  changes_.clear();
  files_[*file] = domain;
  return true;
}

}  // namespace platform
