/* The interactive service's TCP (and UDP) socket over IPv4. Fatal socket errors raise
 * ksv::Failure (status 1, on standard output); the other failures return false. */
#ifndef KSV_INTERACTIVE_SOCKET_H
#define KSV_INTERACTIVE_SOCKET_H

#include <netinet/in.h>

#include <optional>
#include <string>

class Socket {
 public:
  /* The most one receive takes. */
  static constexpr int kReceiveBytes = 1024;

  Socket();
  virtual ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  /* A TCP (UDP) socket; raises "Failed to create a TCP socket!" ("Failed to creat a UDP
   * socket!") when none can be had. A socket held before is closed. */
  bool create();
  bool UDP_create();
  /* The loopback address 127.0.0.1 on port (0: a free port, see localPort). False without a
   * socket or when the bind fails. */
  bool bind(int port);
  /* Backlog 5. False without a socket or when listen fails. */
  bool listen();
  /* Blocks for one connection and hands it to peer; this socket's address record receives
   * the peer's address. False when nothing was accepted. */
  bool accept(Socket& peer);
  /* host is a dotted IPv4 address or a name (first IPv4 address of the name); raises
   * "Unknown host name: <host>!" for a name that does not resolve. False without a socket or
   * when the connection is refused. With a send timeout set, a connection that has not come
   * about within it is given up as well: false, and the socket is closed, so that each later
   * send fails at once. */
  bool connect(const std::string& host, int port);
  /* Sends every byte of text (no terminator). False when the connection failed or the send
   * timeout passed; a peer that closed it does not raise a signal. */
  bool send(const std::string& text);
  /* From now on a send fails once the peer has taken no byte for milliseconds, and a connect
   * once the peer has not answered it for as long (0, the default: both wait without limit). A
   * peer that keeps taking bytes, however slowly, is waited for. Of a peer on another host only
   * the bytes its system acknowledges are seen, which it does once its receive buffer has room
   * for a segment again. */
  void setSendTimeout(unsigned milliseconds);
  /* One receive of at most kReceiveBytes; text is what came up to its first NUL byte. Returns
   * the byte count, 0 once the peer has closed. Raises "Error in Socket::recv" when the
   * receive fails. Virtual, as is recvPending, so that a test can script what arrives. */
  virtual int recv(std::string& text);
  /* As recv, but takes only what has arrived already: 0 at once when nothing has (or the peer
   * has closed). */
  virtual int recvPending(std::string& text);
  /* One datagram to the first IPv4 address of host; raises on an unknown host or a failed
   * send. */
  bool UDP_send(const std::string& host, const std::string& data, int port);
  /* As recv, for a datagram; the sender is not kept. */
  int UDP_recv(std::string& text);
  /* Closes the socket (if any); true. */
  bool close();
  /* Kept for the callers' shutdown sequence; the socket library needs no release here. */
  void cleanup();

  /* The local port after bind (0 without a bound socket); lets tests bind port 0. */
  int localPort() const;

  /* What a send that waits for room sees of its peer: the bytes the peer has not acknowledged
   * and, for a peer on this host, the bytes it has received and not read (nothing where the
   * system does not tell). tookBytesSince: true when either fell since before. (The peer's
   * system acknowledges only once it has room for a segment again, which a slow reader reaches
   * only after many reads.) */
  struct PeerProgress {
    std::optional<int> unacknowledged;
    std::optional<unsigned> peerUnread;
    bool tookBytesSince(const PeerProgress& before) const;
  };

 private:
  PeerProgress peerProgress() const;
  // connect for a socket with a send timeout: the connection under way is waited for as long.
  bool connectWithinSendTimeout();
  // Waits until the socket has room for more; false once the peer has taken nothing for the
  // send timeout.
  bool waitForRoom();

  static constexpr int kNoSocket = -1;
  int handle_ = kNoSocket;
  unsigned sendTimeout_ = 0;
  sockaddr_in address_{};
};

/* The dotted IPv4 address of host (a dotted address or a name: its first IPv4 address);
 * nothing when the name does not resolve. */
std::optional<std::string> dottedAddress(const std::string& host);

#endif
