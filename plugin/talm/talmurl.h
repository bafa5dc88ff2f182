// TALMURL: a URL's bytes and their terminating zero in a copy-on-write memory storage, with
// parsing into parts, rebuilding from parts, resolution against a base, canonical form and
// comparison. The grammar itself is the library's URL functions' (plugin/util/miURLUtils);
// this class adds storage, the conversions to and from strings, its own scheme ids and
// default-port rules, and exceptions for the URL error codes.
//
// A URL's storage is one block (its policy never caps a block), so its text is contiguous.
#ifndef PLUGIN_TALM_TALMURL_H
#define PLUGIN_TALM_TALMURL_H

#include "talmmemstorage.h"
#include "talmstring.h"

#include <cstdint>

class TALMURLQuestionAnswerer;

// Policy of URL storages: blocks of any size; its counting is its parent's, when it has one.
class TALMURLMemStorageAllocatorQuestionAnswerer : public TALMMemStorageAllocatorQuestionAnswerer {
public:
  explicit TALMURLMemStorageAllocatorQuestionAnswerer(
      const TALMSafeRefcountPointer<AllocatorBase>& allocator = {})
      : TALMMemStorageAllocatorQuestionAnswerer(allocator, nullptr) {}
  // Without a parent nothing is counted (the owner keeps the policy alive).
  uint32_t AddReference() const override;
  uint32_t ReleaseReference() const override;
  uint32_t GetMaxNodeSize() const override { return 0xFFFFFFFFu; }
  virtual void SetParent(TALMURLQuestionAnswerer* parent) { m_parent = parent; }

protected:
  void Suicide() override {}

private:
  TALMURLQuestionAnswerer* m_parent = nullptr;
};

// The policy of URLs made without one. It has no allocator until TALMURLSetDefaultAllocator.
class TALMURLDefaultQuestionAnswerer : public TALMURLMemStorageAllocatorQuestionAnswerer {
public:
  uint32_t AddReference() const override { return 2; }
  uint32_t ReleaseReference() const override { return 1; }

protected:
  void Suicide() override {}
};

// Made at first use (the library's load), with no allocator.
TALMURLDefaultQuestionAnswerer& DefaultTALMURLAnswerer();

// A counted policy holder: URLs made with it keep the whole object alive through the
// embedded policy, whose parent it is.
class TALMURLQuestionAnswerer
    : public TALMConstructedObject<TALMURLQuestionAnswerer,
                                   TALMRefcountPointer<TALMURLQuestionAnswerer>>,
      public SynchronizedRefCountObjectBase {
public:
  static TALMRefcountPointer<TALMURLQuestionAnswerer>
  Construct(const TALMRefcountPointer<AllocatorBase>& allocator);

  explicit TALMURLQuestionAnswerer(const TALMRefcountPointer<AllocatorBase>& allocator);
  ~TALMURLQuestionAnswerer() override = default;
  TALMURLMemStorageAllocatorQuestionAnswerer& GetMemStorageAnswerer() { return m_answerer; }
  uint32_t GetRefCountForTesting() const { return RefCount(); }

protected:
  void Suicide() override;

private:
  TALMSafeRefcountPointer<AllocatorBase> m_allocator;
  TALMURLMemStorageAllocatorQuestionAnswerer m_answerer;
};

struct TALMURLParts;

class TALMURL {
public:
  TALMURL();
  explicit TALMURL(TALMURLQuestionAnswerer& answerer);
  explicit TALMURL(const unsigned char* text);
  TALMURL(const unsigned char* text, TALMURLQuestionAnswerer& answerer);
  explicit TALMURL(const TALMString& s);
  TALMURL(const TALMString& s, TALMURLQuestionAnswerer& answerer);
  explicit TALMURL(const TALMURLParts& parts);
  TALMURL(const TALMURL& other) = default;
  ~TALMURL() = default;

  TALMURL& operator=(const TALMURL& other);
  TALMURL& operator=(const unsigned char* text);
  // Code points up to 255 are stored as one byte each; a string with any code point above
  // that is stored as its UTF-8 bytes, percent-encoded.
  TALMURL& operator=(const TALMString& s);
  void DestructiveCopyBufferToStorage(const unsigned char* text);

  // Stored bytes, the terminating zero included; 0 for an empty URL.
  uint32_t GetLength() const { return m_storage.GetSize(); }
  const unsigned char* GetConstCString() const;
  // The text, unshared and writable in place (GetLength() - 1 bytes and the zero).
  unsigned char* GetCString();
  // Escapes that form non-ASCII UTF-8 are decoded; any other text is taken byte for byte.
  TALMString CreateTALMString() const;
  static void AppendURLSectionToTALMString(const unsigned char* text, uint32_t length,
                                           TALMString& s);

  void ParseIntoComponents(TALMURLParts* parts) const;
  // The last path segment, pointing into this URL's text (until it next changes); null and
  // 0 for an empty path or one that ends with a slash.
  const unsigned char* ParseFileName(uint32_t* length) const;
  void CreateFromComponents(const TALMURLParts& parts);
  void RemoveFragmentIfAny();
  bool IsValid() const;
  bool IsAbsolute() const;
  void MakeAbsolute(const unsigned char* base);
  void MakeAbsolute(const TALMURL& base);
  // flags has no effect; a URL that is not absolute throws TALMRuntimeException.
  void MakeCanonical(uint32_t flags);

  enum : uint32_t {
    kCompareScheme = 0x1,
    kCompareUser = 0x2,
    kComparePassword = 0x4,
    kCompareHost = 0x8,
    kComparePort = 0x10,
    kComparePath = 0x20,
    kCompareQuery = 0x40,
    kCompareUserNoCase = 0x100,
    kComparePasswordNoCase = 0x200,
    kComparePathNoCase = 0x400,
    kCompareQueryNoCase = 0x800,
    kCompareRelation = 0x2000,
  };
  // Relations answered with kCompareRelation.
  enum : uint32_t {
    kRelationNone = 0,
    kRelationIdentical = 1,
    kRelationSameDirectory = 2,
    kRelationOtherInsideThis = 3,
    kRelationThisInsideOther = 4,
  };
  bool Compare(const TALMURL& other) const;
  bool Compare(const unsigned char* other) const;
  uint32_t CompareAdvanced(const TALMURL& other, uint32_t flags) const;
  uint32_t CompareAdvanced(const unsigned char* other, uint32_t flags) const;

  void Encode(uint32_t, uint32_t) {}
  uint32_t Decode(uint32_t) { return 0; }
  uint32_t AnalyzeEncodingState() const { return 0; }
  bool HasUnsafeChars(bool) const { return false; }
  uint32_t Hash(bool, TALMMemStorage::HashFunc, void*) const { return 0; }

  // -7 TALMMemoryException, -5 TALMInvalidURLException, anything else TALMRuntimeException.
  [[noreturn]] static void ThrowExceptionFromOVTEErrorCode(int code);
  static void TALMURLSetDefaultAllocator(const TALMRefcountPointer<AllocatorBase>& allocator);

  static const unsigned char m_sEmptyString[1];

  const TALMMemStorage& GetStorage() const { return m_storage; }

private:
  TALMRefcountPointer<TALMMemStorageQuestionAnswerer> answerer() const;
  void Empty();
  // Runs a resolving or canonicalizing URL function into a stack buffer, then, when it needs
  // more, into a storage of the size it asks for.
  template <class F> void StoreResult(F&& f);

  TALMMemStorage m_storage;
};

// A cracked URL. The pointers point into url's text; an absent part has length 0 and a null
// pointer.
struct TALMURLParts {
  enum : uint32_t {
    kSchemeNone = 0,
    kSchemeOther = 1,
    kSchemeHttp = 2,
    kSchemeHttps = 3,
    kSchemeFtp = 4,
    kSchemeFile = 5,
  };
  TALMURL url;
  uint32_t schemeID = kSchemeNone;
  uint32_t schemeLength = 0;
  const unsigned char* scheme = nullptr; // without the colon
  uint32_t userLength = 0;
  const unsigned char* user = nullptr;
  uint32_t passwordLength = 0;
  const unsigned char* password = nullptr;
  uint32_t hostLength = 0;
  const unsigned char* host = nullptr;
  // As given, else the scheme's default (80, 443, 21), else 0.
  uint32_t port = 0;
  uint32_t pathLength = 0;
  const unsigned char* path = nullptr;
  uint32_t queryLength = 0;
  const unsigned char* query = nullptr; // with its '?'
  uint32_t fragmentLength = 0;
  const unsigned char* fragment = nullptr; // with its '#'

  void SetSchemeID();
  bool PortIsDefault() const;
};

struct TALMURLSchemeMapping {
  uint32_t id;
  const char* name;
};
extern const TALMURLSchemeMapping s_SchemeMappingTable[4];

#endif
