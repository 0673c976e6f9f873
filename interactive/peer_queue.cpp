// The local peer's receive queue through one socket-diagnostics request of the kernel's netlink
// interface: the peer's socket is looked up by the connection's addresses, seen from its side.
#include "peer_queue.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "ksv_descriptor.h"

namespace {

constexpr size_t kReplyBytes = 1024;  // one answer: a header and a socket's record

using ksv::Descriptor;

struct Request {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

}  // namespace

std::optional<unsigned> localPeerUnreadBytes(int fd) {
  sockaddr_in local{}, peer{};
  socklen_t length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
      local.sin_family != AF_INET)
    return std::nullopt;
  length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return std::nullopt;

  const Descriptor diagnostics(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (diagnostics.get() < 0) return std::nullopt;
  Request request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.body.sdiag_family = AF_INET;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0u;
  // The peer's socket: its source is this socket's destination.
  request.body.id.idiag_sport = peer.sin_port;
  request.body.id.idiag_dport = local.sin_port;
  request.body.id.idiag_src[0] = peer.sin_addr.s_addr;
  request.body.id.idiag_dst[0] = local.sin_addr.s_addr;
  request.body.id.idiag_cookie[0] = request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(diagnostics.get(), &request, sizeof request, 0,
               reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
    return std::nullopt;
  // The kernel answers within the send; a peer that is not here is answered with an error.
  char reply[kReplyBytes];
  const ssize_t got = ::recv(diagnostics.get(), reply, sizeof reply, MSG_DONTWAIT);
  nlmsghdr header{};
  inet_diag_msg record{};
  if (got < static_cast<ssize_t>(NLMSG_HDRLEN + sizeof record)) return std::nullopt;
  std::memcpy(&header, reply, sizeof header);
  if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY || header.nlmsg_len < NLMSG_HDRLEN + sizeof record)
    return std::nullopt;
  std::memcpy(&record, reply + NLMSG_HDRLEN, sizeof record);
  return record.idiag_rqueue;
}
