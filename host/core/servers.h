// Table servers: function tables a plug-in publishes through the host for other plug-ins
// (LudoSupport 6-9 and 81). A server is registered by name; Core 10 asks it for its table when
// no table of the host has the name, and the table it hands out is one the host made for it
// (LudoSupport 8) and the plug-in filled (LudoSupport 81).
//
// The version a served table reports (LudoSupport 103) is the version it was last provided
// for: the host cannot know more of a table it did not make.
#ifndef HOST_CORE_SERVERS_H
#define HOST_CORE_SERVERS_H

#include "hostapi/types.h"

#include <cstddef>
#include <string>

namespace host {
namespace servers {

// Forgets every server and table (the host stops).
void clear();
// Forgets the servers and tables of one extension, before its library is unmapped: nothing
// may call into it afterwards.
void forgetExtension(uint32_t extensionID);

std::size_t liveServers();
std::size_t liveTables();
// The server registered under a name, or null.
LSTableServer serverNamed(const std::string& name);

// Test control: LudoSupport 6 answers null (the host refuses the server) while set.
void refuseNewServers(bool refuse);

} // namespace servers
} // namespace host

#endif
