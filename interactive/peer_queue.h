/* The receive queue of a TCP connection's peer when that peer is a socket of this host, as the
 * system's socket diagnostics tell it. */
#ifndef KSV_INTERACTIVE_PEER_QUEUE_H
#define KSV_INTERACTIVE_PEER_QUEUE_H

#include <optional>

/* The bytes that the peer of the connected IPv4 TCP socket fd has received and not yet read;
 * nothing when the peer is not a socket of this host or the system does not tell. */
std::optional<unsigned> localPeerUnreadBytes(int fd);

#endif
