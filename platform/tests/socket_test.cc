/*
 * Drives Socket over real loopback connections while its waits run on a ManualClock, so that
 * timeouts can be checked without waiting. Each connection test listens on a port that the system
 * picks, reads the port back and connects to it. The conversions of errno values and of dotted
 * addresses are checked without a connection.
 */
#include "platform/net/socket.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "tests/support/test_device.h"

namespace talvo::platform {
namespace {

constexpr Ipv4 kLoopback = 0x7F000001;

TEST(SocketTest, ErrnoBecomesTheDeviceSocketCodes) {
  // ECONNRESET and EPIPE share 10054: writing to a connection that the peer has dropped reports
  // the same as a reset.
  const std::pair<int, ErrorCode> cases[] = {
      {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},     {ECONNRESET, 10054}, {EPIPE, 10054},
      {ECONNABORTED, 10053}, {ENETUNREACH, 10051},   {EHOSTUNREACH, 10065},
      {EADDRINUSE, 10048},   {EAGAIN, 10035},        {EMFILE, 10024},     {ENOTCONN, 10057},
  };
  for (const auto& [e, code] : cases) EXPECT_EQ(SocketErrorFromErrno(e), code) << e;
}

TEST(SocketTest, DottedAddresses) {
  Ipv4 a = 0;
  EXPECT_TRUE(ParseDottedIpv4("127.0.0.1", &a));
  EXPECT_EQ(a, kLoopback);
  // The first part is the top byte: C0 is 192, A8 is 168, 0A is 10 and 01 is 1.
  EXPECT_EQ(FormatIpv4(0xC0A80A01), "192.168.10.1");
  // Besides a wrong number of parts, a part above 255, an empty part, a trailing blank, letters
  // and a part of four digits are refused.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "1.2.3.4 ", "a.b.c.d",
                          "0001.2.3.4"}) {
    EXPECT_FALSE(ParseDottedIpv4(bad, &a)) << bad;
  }
  ASSERT_EQ(ResolveHostIpv4("localhost", &a), 0u);
  EXPECT_EQ(a >> 24, 127u);
  EXPECT_EQ(ResolveHostIpv4("", &a), sock::kHostNotFound);
}

TEST(SocketTest, ConnectSendReceiveAndOrderlyClose) {
  ManualClock clock(0);
  std::unique_ptr<Socket> listener, client, server;
  ASSERT_EQ(Socket::Listen(kLoopback, 0, 1, &listener), 0u);
  uint16_t port = 0;
  ASSERT_EQ(listener->LocalAddress(nullptr, &port), 0u);
  // The system completes the connection in the listener's queue before Accept runs, so one thread
  // can play both ends.
  ASSERT_EQ(Socket::Connect(kLoopback, port, clock, 1000, &client), 0u);
  ASSERT_EQ(listener->Accept(clock, 1000, &server), 0u);
  Ipv4 peer = 0;
  ASSERT_EQ(server->PeerAddress(&peer, nullptr), 0u);
  EXPECT_EQ(peer, kLoopback);

  size_t n = 0;
  ASSERT_EQ(client->Send("hello", 5, &n, clock, 1000), 0u);
  EXPECT_EQ(n, 5u);
  char buffer[16];
  ASSERT_EQ(server->Receive(buffer, sizeof(buffer), &n, clock, 1000), 0u);
  EXPECT_EQ(std::string(buffer, n), "hello");
  ASSERT_EQ(client->Shutdown(), 0u);
  // The end of the stream is a success with no bytes, not an error code.
  ASSERT_EQ(server->Receive(buffer, sizeof(buffer), &n, clock, 1000), 0u);
  EXPECT_EQ(n, 0u);  // closed by the peer
}

TEST(SocketTest, WaitsEndOnTheDeviceClockWithoutRealWaiting) {
  // A manual clock moves only by the sleeps of the waits: ten minutes pass at once.
  ManualClock clock(0);
  std::unique_ptr<Socket> listener, client, server;
  ASSERT_EQ(Socket::Listen(kLoopback, 0, 1, &listener), 0u);
  uint16_t port = 0;
  ASSERT_EQ(listener->LocalAddress(nullptr, &port), 0u);

  uint32_t start = clock.TickCount();
  EXPECT_EQ(listener->Accept(clock, 600000, &server), sock::kTimedOut);
  EXPECT_GE(clock.TickCount() - start, 600000u);

  ASSERT_EQ(Socket::Connect(kLoopback, port, clock, 1000, &client), 0u);
  ASSERT_EQ(listener->Accept(clock, 1000, &server), 0u);
  char buffer[16];
  size_t n = 0;
  start = clock.TickCount();
  // A receive that runs out of time gives err::kTimeout, where Accept above gave sock::kTimedOut.
  EXPECT_EQ(client->Receive(buffer, sizeof(buffer), &n, clock, 1500), err::kTimeout);
  EXPECT_GE(clock.TickCount() - start, 1500u);
  // The wait may overshoot its 1500 ms by less than 100.
  EXPECT_LT(clock.TickCount() - start, 1600u);
}

TEST(SocketTest, RefusedConnection) {
  ManualClock clock(0);
  std::unique_ptr<Socket> listener, client;
  ASSERT_EQ(Socket::Listen(kLoopback, 0, 1, &listener), 0u);
  uint16_t port = 0;
  ASSERT_EQ(listener->LocalAddress(nullptr, &port), 0u);
  listener.reset();  // nobody listens there now
  EXPECT_EQ(Socket::Connect(kLoopback, port, clock, 1000, &client), sock::kConnectionRefused);
}

}  // namespace
}  // namespace talvo::platform
