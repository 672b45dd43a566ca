/*
 * Checks how a TLS handshake fails when the other side only speaks TCP, and that the extra CA file
 * can be set and read back. SilentPeer opens both ends of a loopback connection in one thread; the
 * handshake then runs on the client end while nobody answers at the server end.
 */
#include "platform/net/tls_channel.h"

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "tests/support/test_device.h"

namespace talvo::platform {
namespace {

constexpr Ipv4 kLoopback = 0x7F000001;

// A TCP peer that accepts and then says nothing (or hangs up).
struct SilentPeer {
  std::unique_ptr<Socket> listener, client, server;
  // The fatal ASSERT macros can't be used in a constructor; with EXPECT a failed step is recorded
  // and the rest still runs.
  explicit SilentPeer(Clock& clock) {
    uint16_t port = 0;
    EXPECT_EQ(Socket::Listen(kLoopback, 0, 1, &listener), 0u);
    EXPECT_EQ(listener->LocalAddress(nullptr, &port), 0u);
    EXPECT_EQ(Socket::Connect(kLoopback, port, clock, 1000, &client), 0u);
    EXPECT_EQ(listener->Accept(clock, 1000, &server), 0u);
  }
};

TEST(TlsChannelTest, SilentPeerTimesOutOnTheDeviceClock) {
  ManualClock clock(0);
  SilentPeer peer(clock);
  std::unique_ptr<TlsChannel> tls;
  std::string failure;
  const uint32_t start = clock.TickCount();
  EXPECT_EQ(TlsChannel::Handshake(*peer.client, TlsSettings{"127.0.0.1", ""}, nullptr, clock,
                                  30000, &tls, &failure),
            err::kTimeout);
  EXPECT_GE(clock.TickCount() - start, 30000u);
  // A failed handshake hands out no channel, but it does give a text for the failure.
  EXPECT_EQ(tls, nullptr);
  EXPECT_FALSE(failure.empty());
}

TEST(TlsChannelTest, PeerHangingUpDuringTheHandshakeIsAReset) {
  ManualClock clock(0);
  SilentPeer peer(clock);
  // Closes the accepted end alone; the client end stays open for the handshake to run into.
  peer.server.reset();
  std::unique_ptr<TlsChannel> tls;
  EXPECT_EQ(TlsChannel::Handshake(*peer.client, TlsSettings{"localhost", ""}, nullptr, clock,
                                  30000, &tls),
            sock::kConnectionReset);
}

TEST(TlsChannelTest, ExtraCaFileIsADeviceSetting) {
  talvo::testing::TestDevice dev;
  EXPECT_EQ(DeviceTlsSettings("h").ca_file, "");
  ASSERT_EQ(SetDeviceTlsCaFile("/etc/private-ca.pem"), 0u);
  EXPECT_EQ(DeviceTlsSettings("h").ca_file, "/etc/private-ca.pem");
  ASSERT_EQ(SetDeviceTlsCaFile(""), 0u);
  EXPECT_EQ(DeviceTlsCaFile(), "");
}

}  // namespace
}  // namespace talvo::platform
