// A write stream that cuts the bytes written to it at a separator byte and stores each piece
// as a host text in a cabinet, under decimal keys counting up from a first key. The check run
// hands the summary lines to the command's report procedure through it.
#ifndef PLUGIN_ACCCHECK_MOREINFOCABSTREAM_H
#define PLUGIN_ACCCHECK_MOREINFOCABSTREAM_H

#include "plugin/talm/streambase.h"
#include "plugin/talm/talmdynarray.h"

#include "hostapi/types.h"

class MoreInfoCabSeekableWriteStream final : public SeekableWriteStream {
public:
  // Null when the allocator gives no memory for the stream.
  static MoreInfoCabSeekableWriteStream*
  Construct(LSCab cab, uint32_t firstKey, unsigned char separator, uint32_t skip,
            const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex);
  MoreInfoCabSeekableWriteStream(LSCab cab, uint32_t firstKey, unsigned char separator,
                                 uint32_t skip, const TALMRefcountPointer<AllocatorBase>& allocator,
                                 RefCountedMutexBase* mutex);
  ~MoreInfoCabSeekableWriteStream() override;
  void KillMe() override;

  bool GetWriteBytesPossible(uint32_t*) override { return false; }
  void Write(const unsigned char* data, uint32_t n, uint32_t* written,
             TALMWriteCompletionProc callback, void* clientData) override;
  void WriteAsync(const unsigned char*, uint32_t, TALMWriteCompletionProc, void*) override {}
  bool CancelAsyncWrite() override { return true; }
  bool IsAsyncWritePending() const override { return false; }
  // Later pieces have nowhere to go; the current piece is not stored.
  void CloseWrite() override { m_cab = nullptr; }
  void WriteToOffset(const unsigned char*, uint32_t, uint32_t, uint32_t*, TALMWriteCompletionProc,
                     void*) override {}
  void WriteAsyncToOffset(const unsigned char*, uint32_t, uint32_t, TALMWriteCompletionProc,
                          void*) override {}
  // One more than the bytes taken, as callers of this stream have always seen it.
  uint32_t GetWritePos() override { return GetEndOfDataPos() + 1; }
  int SetWritePos(uint32_t) override { return 0; }
  uint32_t GetEndOfDataPos() override { return m_position; }

  // Stores the current piece under the next key; a host failure throws stream error 1.
  void WriteToCabinet();

private:
  unsigned char m_separator;
  DynamicArray<unsigned char> m_piece;
  uint32_t m_position = 0;
  TALMRefcountPointer<AllocatorBase> m_allocator;
  uint32_t m_nextKey;
  uint32_t m_skip;
  LSCab m_cab;
};

#endif
