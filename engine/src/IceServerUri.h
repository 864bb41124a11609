// ICE-server URLs as the program writes them ("stun:host:port",
// "stun:host", "turn:address:port" with user name and password) turned into
// the URIs webrtcbin takes ("stun://host:port", "turn://user:pass@host:port").
#pragma once

#include <string>

namespace corvala::engine {

// Empty when the URL is not understood; isTurn tells which kind it is.
std::string iceServerUri(const std::string& url, const std::string& user, const std::string& password,
                         bool& isTurn);

}  // namespace corvala::engine
