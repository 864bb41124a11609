// Pure rules of the engine, without GStreamer running.
#include "IceServerUri.h"
#include "RateControl.h"

#include <gtest/gtest.h>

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
