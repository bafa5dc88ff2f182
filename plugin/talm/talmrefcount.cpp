#include "talmrefcount.h"

uint32_t SynchronizedRefCountObjectBase::ReleaseReference() const {
  AcquireMutex();
  uint32_t count = --m_refCount;
  ReleaseMutex();
  if (count != 0) return count;
  // The last reference: whatever ending the object throws stays here.
  try {
    const_cast<SynchronizedRefCountObjectBase*>(this)->Suicide();
  } catch (...) {
  }
  return 0;
}
