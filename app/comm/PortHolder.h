#pragma once
// Who holds a local UDP port, as far as Linux tells: the kernel's socket
// tables (/proc/net/udp, udp6) name the owner's user id and the socket's
// inode; the process that has that socket open is found among the processes
// whose descriptors this user may read.
#include <optional>
#include <string>

struct UdpPortHolder {
    int pid = 0;              // 0: the process could not be seen
    std::string name;         // its program name; empty with pid 0
    int uid = -1;             // the socket owner's user id; -1: not known
    std::string user;         // that user's login name; empty when unknown
};

// The first socket bound to that local UDP port (any address, IPv4 or IPv6);
// nullopt when none is.
std::optional<UdpPortHolder> FindUdpPortHolder(int port);
