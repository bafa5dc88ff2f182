// The bytes a file's cross-reference sections take, read from the file itself: the chain of
// sections from the last "startxref", through each trailer's /Prev and /XRefStm and each
// cross-reference stream's /Prev.
#ifndef PLUGIN_AGENTS_SPACEAUDIT_SPACEAUDITXREF_H
#define PLUGIN_AGENTS_SPACEAUDIT_SPACEAUDITXREF_H

#include <cstdint>

// Reads up to n bytes at offset into buf; answers how many it read.
typedef uint32_t (*SpaceAuditReadProc)(void* client, uint32_t offset, char* buf, uint32_t n);

// A table counts 20 bytes per entry (its "xref" and subsection lines are left out, as the
// blanks of objects are); a cross-reference stream counts its span, from its object number to
// its "endobj". What cannot be found counts nothing; the sum is at most the file's size.
uint32_t SpaceAuditXRefBytes(SpaceAuditReadProc read, void* client, uint32_t fileSize);

#endif
