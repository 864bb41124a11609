// Pure rules of the engine, without GStreamer running.
#include "IceServerUri.h"
#include "PeerLiveness.h"
#include "RateControl.h"
#include "ReceiveBudget.h"
#include "VideoCodec.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvala::engine;

TEST(IceServerUri, ProgramUrlsBecomeWebrtcbinUris) {
  struct Case {
    const char* url;
    const char* user;
    const char* password;
    const char* uri;
    bool turn;
  } cases[] = {
      {"stun:stun.example.org:19302", "", "", "stun://stun.example.org:19302", false},
      {"stun:stun.example.org", "", "", "stun://stun.example.org:3478", false},
      {"turn:10.0.0.5:3478", "user", "pass", "turn://user:pass@10.0.0.5:3478", true},
      {"turn:10.0.0.5", "u@x", "p:w/d", "turn://u%40x:p%3Aw%2Fd@10.0.0.5:3478", true},
      {"turn:relay.example.org:443?transport=tcp", "a", "b", "turn://a:b@relay.example.org:443?transport=tcp", true},
      {"turns:relay.example.org", "a", "b", "turns://a:b@relay.example.org:5349", true},
      {"stun:[2001:db8::1]:3478", "", "", "stun://[2001:db8::1]:3478", false},
      {"stun:[2001:db8::1]", "", "", "stun://[2001:db8::1]:3478", false},
      {"http://example.org", "", "", "", false},
      {"stun:", "", "", "", false},
      {"nonsense", "", "", "", false},
  };
  for (const Case& c : cases) {
    bool turn = !c.turn;
    EXPECT_EQ(iceServerUri(c.url, c.user, c.password, turn), c.uri) << c.url;
    EXPECT_EQ(turn, c.turn) << c.url;
  }
}

TEST(RateControl, KeepsTheRealRateAtTheNominalRate) {
  struct Case {
    int nominal, current;
    double measured;
    int expected;
  } cases[] = {
      {4000000, 4000000, 6400000, 2500000},  // CBR overshoot of 60 %: scaled down in proportion
      {4000000, 2500000, 4000000, 2500000},  // on target: left alone
      {4000000, 2500000, 3000000, 2750000},  // under target: up by 10 %
      {4000000, 3900000, 0, 4000000},        // idle: back to nominal, never above
      {4000000, 1000000, 40000000, 1000000}, // far over: floor at a quarter
      {0, 123, 1e9, 123},                    // no nominal: untouched
      {4000000, 0, 4000000, 4000000},        // unknown current: nominal
  };
  for (const Case& c : cases)
    EXPECT_EQ(correctedBitrate(c.nominal, c.current, c.measured), c.expected)
        << c.nominal << " " << c.current << " " << c.measured;
}

TEST(VideoCodec, H264FormatsWeCanSendTo) {
  struct Case {
    const char* parameters;
    bool accepted;
  } cases[] = {
      {"level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f", true},
      {"packetization-mode=1;profile-level-id=42001f", true},   // baseline decodes constrained baseline
      {"packetization-mode=1; profile-level-id=4d001f", true},  // main, space after the separator
      {"packetization-mode=1;profile-level-id=640c1f", true},   // high
      {"packetization-mode=1;profile-level-id=f4001f", true},   // high 4:4:4
      {"packetization-mode=1", true},                           // no profile: baseline
      {"packetization-mode=0;profile-level-id=42e01f", false},  // single units cannot carry a key frame
      {"profile-level-id=42e01f", false},                       // mode 0 by default
      {"", false},
      {"packetization-mode=1;profile-level-id=6e001f", false},  // high 10
      {"packetization-mode=1;profile-level-id=42e0", false},    // malformed
      {"packetization-mode=1;profile-level-id=zze01f", false},
      {"packetization-mode=2;profile-level-id=42e01f", false},  // interleaved
  };
  for (const Case& c : cases) EXPECT_EQ(h264FormatAccepted(c.parameters), c.accepted) << c.parameters;
}

TEST(VideoCodec, FirstSendableFormatInOrderWins) {
  const VideoFormat vp8{96, "VP8", ""};
  const VideoFormat rtx{97, "RTX", "apt=96"};
  const VideoFormat vp9{98, "VP9", "profile-id=0"};
  const VideoFormat h264Mode0{104, "H264", "packetization-mode=0;profile-level-id=42e01f"};
  const VideoFormat h264{106, "H264", "packetization-mode=1;profile-level-id=42e01f"};
  const VideoFormat h264High10{110, "H264", "packetization-mode=1;profile-level-id=6e001f"};
  struct Case {
    const char* name;
    std::vector<VideoFormat> formats;
    bool found;
    VideoCodecKind kind;
    int payloadType;
  } cases[] = {
      {"vp8 first", {vp8, rtx, h264}, true, VideoCodecKind::VP8, 96},
      {"h264 first", {h264, vp8, rtx}, true, VideoCodecKind::H264, 106},
      {"unknown codecs skipped", {rtx, vp9, h264, vp8}, true, VideoCodecKind::H264, 106},
      // A preference that moved an unsuitable H.264 format to the front
      // still means H.264: the first suitable one of that name is taken.
      {"unsuitable h264 first", {h264Mode0, vp8, h264}, true, VideoCodecKind::H264, 106},
      {"no suitable h264", {h264Mode0, h264High10, vp8}, true, VideoCodecKind::VP8, 96},
      {"nothing sendable", {rtx, vp9, h264Mode0}, false, VideoCodecKind::VP8, 0},
      {"empty", {}, false, VideoCodecKind::VP8, 0},
  };
  for (const Case& c : cases) {
    VideoCodec chosen;
    ASSERT_EQ(chooseVideoCodec(c.formats, chosen), c.found) << c.name;
    if (!c.found) continue;
    EXPECT_EQ(chosen.kind, c.kind) << c.name;
    EXPECT_EQ(chosen.payloadType, c.payloadType) << c.name;
  }
}

TEST(VideoCodec, FormatParameterLookup) {
  const std::string line = "level-asymmetry-allowed=1; packetization-mode=1;profile-level-id=42e01f";
  EXPECT_EQ(formatParameter(line, "packetization-mode"), "1");
  EXPECT_EQ(formatParameter(line, "profile-level-id"), "42e01f");
  EXPECT_EQ(formatParameter(line, "mode", "none"), "none");  // whole keys only
  EXPECT_EQ(formatParameter("", "profile-level-id", "x"), "x");
}

// Packets (first byte, arrival ms) of a peer, then whether it counts as gone
// at a later moment: only a peer that has spoken RTP (128-191) and then
// fell silent for longer than the limit, and that only once.
TEST(PeerLiveness, SilenceAfterRtpMeansGoneOnce) {
  constexpr int64_t kLimit = 8000;
  struct Packet {
    uint8_t firstByte;
    int64_t at;
  };
  const struct Case {
    const char* what;
    std::vector<Packet> packets;
    int64_t checkedAt;
    bool gone;
  } cases[] = {
      {"nothing arrived yet", {}, 60000, false},
      {"DTLS and STUN only, long silence", {{22, 1000}, {0, 2000}, {23, 3000}}, 60000, false},
      {"RTP, silence within the limit", {{128, 1000}}, 1000 + kLimit, false},
      {"RTP, silence beyond the limit", {{128, 1000}}, 1001 + kLimit, true},
      {"RTCP then SCTP data, silence beyond", {{129, 1000}, {23, 5000}}, 5001 + kLimit, true},
      {"RTCP then SCTP data, within", {{129, 1000}, {23, 5000}}, 5000 + kLimit, false},
      {"protected RTP's top value", {{191, 1000}}, 20000, true},
      {"just above the RTP range", {{192, 1000}}, 20000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeerLiveness liveness(kLimit);
    for (const Packet& p : c.packets) liveness.packetArrived(p.firstByte, p.at);
    EXPECT_EQ(liveness.vanished(c.checkedAt), c.gone);
    if (c.gone) {
      EXPECT_FALSE(liveness.vanished(c.checkedAt + 1000));  // reported once
    }
  }
}

// Messages taken (+size) and given back (-size) in turn, against a budget of
// 100 bytes in 3 messages: whether each take fits.
TEST(ReceiveBudget, BoundsBytesAndCountTogether) {
  const struct Case {
    const char* what;
    std::vector<long> steps;
    std::vector<bool> taken;
  } cases[] = {
      {"fills exactly", {+40, +60}, {true, true}},
      {"one byte over", {+40, +61}, {true, false}},
      {"a fourth message, however small", {+1, +1, +1, +1}, {true, true, true, false}},
      {"room again once given back", {+60, +60, -60, +60}, {true, false, true}},
      {"a refused take counts nothing", {+90, +20, +10}, {true, false, true}},
      {"larger than the whole budget", {+101}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReceiveBudget budget(100, 3);
    std::vector<bool> taken;
    for (long step : c.steps) {
      if (step > 0)
        taken.push_back(budget.take(size_t(step)));
      else
        budget.give(size_t(-step));
    }
    EXPECT_EQ(taken, c.taken);
  }
}
