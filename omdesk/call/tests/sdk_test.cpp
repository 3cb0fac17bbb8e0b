// The SDK hand-over: requests built here and handed to VP_sdk directly, the
// replies seen by a window of the suite's class value, and the wait of a
// hand-over that no application answers.
#include "cm_fixture.h"
#include "vpcall.h"
#include "vpdispatch.h"
#include "vpscript.h"
#include "vpsdk.h"
#include "vpsound.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Seen {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<Seen>* g_seen = nullptr;
std::vector<std::string>* g_played = nullptr;
HULINFO g_ctx = 0;
bool g_answer = false;  // the window acts as the application and ends the hand-over

HGLOBAL make_request(SHORT func, const char* name = "") {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, VP_SDKREQUESTSIZE);
  BYTE* p = static_cast<BYTE*>(GlobalLock(h));
  std::memcpy(p, &func, sizeof func);
  const LONG seq = 77;
  std::memcpy(p + 2, &seq, sizeof seq);
  std::snprintf(reinterpret_cast<char*>(p + VP_SDKNAME), 160, "%s", name);
  GlobalUnlock(h);
  return h;
}

LRESULT CALLBACK app_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == ORM_SDKREQUEST || msg == ORM_SDKREPLY) {
    g_seen->push_back({msg, wp, lp});
    if (msg == ORM_SDKREQUEST && g_answer) {
      HGLOBAL end = make_request(4);
      VP_sdk(g_ctx, end);
      GlobalFree(end);
    }
    return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

ULERROR speak(HULINFO, const char* file, SHORT seconds, SHORT wait, SHORT maxkeys, char* digits) {
  g_played->push_back(file);
  std::snprintf(digits, 80, "%s", "7");
  return 0;
}

const VPDEVSCRIPT kDevice = {speak, nullptr, nullptr, nullptr, nullptr, nullptr};

class Sdk : public cmtest::Bench {
 protected:
  void SetUp() override {
    cmtest::Bench::SetUp();
    VP_registercall();
    g_seen = &seen_;
    g_played = &played_;
    g_ctx = ctx_;
    g_answer = false;
    VP_setdevscript(&kDevice);
    WNDCLASSA wc{};
    wc.lpfnWndProc = app_proc;
    wc.cbClsExtra = 4;
    wc.lpszClassName = "KOVSDKAPP";
    RegisterClassA(&wc);
    app_ = CreateWindowA("KOVSDKAPP", "app", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_TRUE(app_);
    SetClassLongA(app_, 0, ORM_CLASSID);
  }
  void TearDown() override {
    DestroyWindow(app_);
    VP_sdkfree(ctx_);
    VP_setdevscript(nullptr);
    cmtest::Bench::TearDown();
  }
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  HWND app_ = 0;
  std::vector<Seen> seen_;
  std::vector<std::string> played_;
};

TEST_F(Sdk, RequestsAreCarriedOutAndAnswered) {
  HGLOBAL none = make_request(3);
  EXPECT_EQ(VP_sdk(ctx_, none), 900);  // no hand-over running
  ASSERT_EQ(VP_sdkalloc(ctx_), 0);
  const HGLOBAL block = VP_sdkblock();

  HGLOBAL play = make_request(1, "HELLO.VOX");
  ASSERT_EQ(VP_sdk(ctx_, play), 0);
  ASSERT_EQ(played_.size(), 1u);
  EXPECT_NE(played_[0].find("SCRIPT1\\HELLO.VOX"), std::string::npos) << played_[0];
  const char* keys = static_cast<const char*>(GlobalLock(block)) + VP_SDKKEYS;
  EXPECT_STREQ(keys, "7");
  GlobalUnlock(block);

  struct Case {
    SHORT func;
    LPARAM result;
  } cases[] = {{3, 0}, {2, VP_SDKUNKNOWN}, {9, VP_SDKUNKNOWN}, {4, 0}};
  for (const Case& c : cases) {
    HGLOBAL r = make_request(c.func);
    EXPECT_EQ(VP_sdk(ctx_, r), 0);
    GlobalFree(r);
  }
  EXPECT_TRUE(VP_sdkended());
  Pump();
  ASSERT_EQ(seen_.size(), 5u);
  const LPARAM results[] = {0, 0, VP_SDKUNKNOWN, VP_SDKUNKNOWN, 0};
  for (size_t i = 0; i < seen_.size(); ++i) {
    EXPECT_EQ(seen_[i].message, static_cast<UINT>(ORM_SDKREPLY));
    EXPECT_EQ(seen_[i].wparam, static_cast<WPARAM>(block));  // the handle whole
    EXPECT_EQ(seen_[i].lparam, results[i]);
  }
  GlobalFree(none);
  GlobalFree(play);
}

TEST_F(Sdk, PromptNamesStayInTheScriptFolder) {
  ASSERT_EQ(VP_sdkalloc(ctx_), 0);
  for (const char* name : {"..\\WIN.INI", "SUB\\..\\..\\X.VOX", "\\X.VOX", "C:X.VOX", ".."}) {
    HGLOBAL r = make_request(1, name);
    EXPECT_EQ(VP_sdk(ctx_, r), ULERR_OPTION) << name;
    GlobalFree(r);
  }
  EXPECT_TRUE(played_.empty());
  HGLOBAL ok = make_request(1, "SUB\\..X.VOX");
  EXPECT_EQ(VP_sdk(ctx_, ok), 0);
  GlobalFree(ok);
  // A request block shorter than a request is read only as far as it goes.
  HGLOBAL tiny = GlobalAlloc(GMEM_MOVEABLE, 2);
  SHORT three = 3;
  std::memcpy(GlobalLock(tiny), &three, sizeof three);
  GlobalUnlock(tiny);
  EXPECT_EQ(VP_sdk(ctx_, tiny), 0);
  GlobalFree(tiny);
}

TEST_F(Sdk, HandOverWaitsTenSecondsOrUntilTheApplicationEnds) {
  DWORD start = GetTickCount();
  EXPECT_EQ(VP_processsdk(ctx_), 0);
  const DWORD waited = GetTickCount() - start;
  EXPECT_GT(waited, static_cast<DWORD>(VP_SDKWAITMS));
  EXPECT_LT(waited, static_cast<DWORD>(VP_SDKWAITMS + 1000));
  EXPECT_EQ(VP_sdkblock(), static_cast<HGLOBAL>(0));
  ASSERT_FALSE(seen_.empty());
  EXPECT_EQ(seen_[0].message, static_cast<UINT>(ORM_SDKREQUEST));

  // The end flag of an earlier hand-over does not end the next one at once,
  // and an application that ends it stops the wait.
  g_answer = true;
  start = GetTickCount();
  EXPECT_EQ(VP_processsdk(ctx_), 0);
  EXPECT_LT(GetTickCount() - start, static_cast<DWORD>(VP_SDKWAITMS));
  EXPECT_TRUE(VP_sdkended());
  EXPECT_EQ(VP_sdkblock(), static_cast<HGLOBAL>(0));
}

// Menu function 99 hands the call over; the application ends it at once.
TEST_F(Sdk, MenuFunction99HandsTheCallOver) {
  g_answer = true;
  EXPECT_EQ(VP_processbusiness(ctx_, 99), 0);
  ASSERT_FALSE(seen_.empty());
  EXPECT_EQ(seen_[0].message, static_cast<UINT>(ORM_SDKREQUEST));
  EXPECT_TRUE(VP_sdkended());
  EXPECT_EQ(VP_sdkblock(), static_cast<HGLOBAL>(0));
}

}  // namespace

namespace {

// Without a sound device the operator wait goes on: the failure is traced.
TEST_F(Sdk, HoldSoundsWithoutADeviceAreOnlyTraced) {
  WriteFile("c/ORMENTEL/Script1/RINGING.WAV", "RIFF");
  EXPECT_EQ(LV_playringing(ctx_), VP_ERR_NOSOUND);
  WORD device = 7;
  EXPECT_EQ(LV_cdplay(ctx_, 2, 0, &device), VP_ERR_NOCD);
  EXPECT_EQ(device, 0);
  SHORT tracks = 9;
  EXPECT_EQ(LV_cdnumtracks(ctx_, &tracks), VP_ERR_NOCD);
  for (SHORT option : {1, 2, 3, 4, 9})
    for (SHORT on : {1, 0}) EXPECT_EQ(VP_holdsound(ctx_, option, on), 0) << option;
  const std::string trace = Trace();
  EXPECT_NE(trace.find("48159"), std::string::npos);
  EXPECT_NE(trace.find("48100"), std::string::npos);
}

// Every microphone input is muted for the CD and each gets its own volume
// back, at once when the CD does not play.
TEST_F(Sdk, CdMutesEveryMicrophoneAndRestoresEach) {
  WriteFile("mixer.txt", "Mic 0 100 40 40\nFront_Mic 0 100 70 60\nMaster 0 100 90 90\n");
  const std::string mixer = std::string(std::getenv("KOV_ROOT")) + "/mixer.txt";
  WriteFile("platform.ini", "[MM]\nMixerFile=" + mixer + "\nAux1=Mic,403\nAux2=Front_Mic,403\nAux3=Master,405\n");
  ASSERT_EQ(auxGetNumDevs(), 3u);
  DWORD before[3] = {};
  for (UINT i = 0; i < 3; ++i) auxGetVolume(i, &before[i]);
  LV_mutemicrophone(ctx_);
  DWORD v = 1;
  auxGetVolume(0, &v);
  EXPECT_EQ(v, 0u);
  auxGetVolume(1, &v);
  EXPECT_EQ(v, 0u);
  auxGetVolume(2, &v);
  EXPECT_EQ(v, before[2]);
  LV_restoremicrophone(ctx_);
  for (UINT i = 0; i < 3; ++i) {
    auxGetVolume(i, &v);
    EXPECT_EQ(v, before[i]) << i;
  }
  WORD device = 0;
  EXPECT_EQ(LV_cdplay(ctx_, 1, 0, &device), VP_ERR_NOCD);
  for (UINT i = 0; i < 3; ++i) {
    auxGetVolume(i, &v);
    EXPECT_EQ(v, before[i]) << i;
  }
}

}  // namespace
