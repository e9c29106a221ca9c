#pragma once
// WZFaceName: one row of the face-name table of the face file: a named person, with the
// face key that links the person to detected faces and version faces, the key-photo
// version, the names, and the person's place in the user's order.
//
// Fields follow the records' rule (WZModel.h).
//
// Threading: fields as every record's; the searches may run on any thread.
//
//   Value key = person->faceKey();

#include <optional>
#include <string>

#include "library/model/WZModel.h"
#include "store/VxModelCollections.h"

namespace QZN {

class WZFaceName : public WZModel {
  QUILLAN_CLASS
 public:
  WZFaceName();
  ~WZFaceName() override;

  // Column setters (the row loader's).
  void cacheFaceKey(Value v) { wzLockedStore(_spinlock, m_faceKey, std::move(v)); }
  void cacheKeyVersionUuid(Value v) { wzLockedStore(_spinlock, m_keyVersionUuid, std::move(v)); }
  void cacheName(Value v) { wzLockedStore(_spinlock, m_name, std::move(v)); }
  void cacheFullName(Value v) { wzLockedStore(_spinlock, m_fullName, std::move(v)); }
  void cacheEmail(Value v) { wzLockedStore(_spinlock, m_email, std::move(v)); }
  void cacheSimilarFacesCached(bool yes) { wzLockedStore(_spinlock, m_similarFacesCached, yes); }
  void cacheSimilarFacesOpen(bool yes) { wzLockedStore(_spinlock, m_similarFacesOpen, yes); }
  void cacheManualOrder(Value v) { wzLockedStore(_spinlock, m_manualOrder, std::move(v)); }
  // The attribute blob; nil is kept as the null marker (read, and missing).
  void cacheAttrs(Value v) { wzLockedStore(_spinlock, m_attrs, v.isNil() ? g_null : std::move(v)); }

  // Readers.
  Value faceKey() const { return wzLockedCopy(_spinlock, m_faceKey); }
  Value keyVersionUuid() const { return wzLockedCopy(_spinlock, m_keyVersionUuid); }
  Value name() const { return wzLockedCopy(_spinlock, m_name); }
  Value fullName() const { return wzLockedCopy(_spinlock, m_fullName); }
  Value email() const { return wzLockedCopy(_spinlock, m_email); }
  bool similarFacesCached() const { return wzLockedCopy(_spinlock, m_similarFacesCached); }
  bool similarFacesOpen() const { return wzLockedCopy(_spinlock, m_similarFacesOpen); }
  Value manualOrder() const { return wzLockedCopy(_spinlock, m_manualOrder); }
  // The attribute blob, read on first use and kept; nil when missing (not read again).
  Value attrs();

  // ===== Behaviour =========================================================================

  // A new person with a fresh uuid, manual order 999999 and similar faces open; the
  // database forgets its remembered face-name search.
  static Ref<WZFaceName> createInDatabase(WZDatabase* database);
  // Does nothing.
  void notifyMastersOfFaceNameChange(const Value&) {}
  // The persons whose name or full name begins with `text` (its LIKE characters literal).
  static std::optional<JVMB_QUILLA::VxModelSet> faceNamesMatchingPartialStringFromDatabase(const std::string& text,
                                                                                           WZDatabase* database);
  // The distinct face keys (a set of numbers) of the persons whose name matches the finished
  // LIKE pattern (escape "\"). The database (nil: the default one) remembers the last
  // pattern with its result and answers a repeated search from it.
  static Value faceKeysForLikePatternFromDatabase(const std::string& pattern, WZDatabase* database);

 private:
  Value m_faceKey;
  Value m_keyVersionUuid;
  Value m_name;
  Value m_fullName;
  Value m_email;
  bool m_similarFacesCached = false;
  bool m_similarFacesOpen = false;
  Value m_manualOrder;
  Value m_attrs;  // the lazily read blob; g_null once read and found missing
};

}  // namespace QZN
