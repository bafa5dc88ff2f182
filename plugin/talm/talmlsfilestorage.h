// TALMLSFileStorage: a storage whose bytes live in a host file. Every read and write sets the
// host file position first; each host call runs inside a host exception frame, and a raised
// code comes back as the library exception for it. SmartLSPathName owns a host path name and
// releases it when it goes.
#ifndef PLUGIN_TALM_TALMLSFILESTORAGE_H
#define PLUGIN_TALM_TALMLSFILESTORAGE_H

#include "talmstorage.h"

#include "hostapi/types.h"

#include <cstdint>

class TALMLSFileStorage final : public TALMStorageBase {
public:
  enum _CSLSFileCloseFlags : uint32_t {
    kLeaveFileOpen = 0,
    kCloseFile = 1,     // close the file when the storage goes
    kCloseAndDelete = 2 // close it and delete it
  };

  // Opens path with the host open mode (passed on as it is) and wraps the open file.
  static TALMRefcountPointer<TALMLSFileStorage>
  Construct(const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex,
            LSFileSys fs, LSPathName path, uint16_t mode, _CSLSFileCloseFlags closeFlags);
  // A new temporary file of the default file system.
  static TALMRefcountPointer<TALMLSFileStorage>
  Construct(const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex,
            _CSLSFileCloseFlags closeFlags);
  // Wraps a file that is already open.
  static TALMRefcountPointer<TALMLSFileStorage>
  Construct(const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex,
            LSFile file, _CSLSFileCloseFlags closeFlags);

  TALMLSFileStorage(const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex,
                    LSFile file, _CSLSFileCloseFlags closeFlags)
      : TALMStorageBase(mutex), m_file(file), m_closeFlags(closeFlags), m_allocator(allocator) {}
  ~TALMLSFileStorage() override;

  // The caller owns the file from now on; the storage closes and deletes nothing.
  LSFile TakeOverLSFile();

  uint32_t Read(unsigned char* buffer, uint32_t length, uint32_t offset) override;
  // A host write of fewer bytes than asked is the file error LSErrFileWrite (stream error 3000).
  void Write(const unsigned char* buffer, uint32_t length, uint32_t offset) override;
  uint32_t GetStorageLength() override;
  void TruncateStorage(uint32_t length) override;
  void WillNeverAccess(uint32_t offset, uint32_t length) override;
  void WillNeverRead(uint32_t, uint32_t) override {}
  void SetMinimumOffset(uint32_t offset) override { WillNeverAccess(0, offset); }
  void HintRequiredSize(uint32_t) override {}
  const TALMRefcountPointer<AllocatorBase>& GetAllocator() override { return m_allocator; }

private:
  void Suicide() override;
  LSFile File() const;

  LSFile m_file;
  _CSLSFileCloseFlags m_closeFlags;
  TALMRefcountPointer<AllocatorBase> m_allocator;
};

class SmartLSPathName {
public:
  SmartLSPathName() = default;
  // Takes over path; a null file system stands for the default one.
  SmartLSPathName(LSFileSys fs, LSPathName path);
  SmartLSPathName(const SmartLSPathName& other);
  ~SmartLSPathName();
  SmartLSPathName& operator=(const SmartLSPathName& other);

  void Assign(LSFileSys fs, LSPathName path);
  // Forgets both without releasing anything.
  void ReleaseOwnership();
  void Swap(SmartLSPathName& other);

  LSFileSys GetFileSys() const { return m_fs; }
  LSPathName GetPathName() const { return m_path; }

  static LSFileSys GetDefaultLSFileSys();
  // A null copy is a lack of memory.
  static LSPathName CopyLSPathName(LSFileSys fs, LSPathName path);
  static void ReleaseLSPathNameNoThrow(LSFileSys fs, LSPathName path) noexcept;

private:
  LSFileSys m_fs = nullptr;
  LSPathName m_path = nullptr;
};

#endif
