// The exported C interface: thin entry points over CKinemoApp and the
// current CGraphPlayer. Every call without initialisation or without a
// player does nothing and returns the zero value.
#include "GraphPlayer.h"
#include "GstPtr.h"
#include "KinemoApp.h"
#include "WidePath.h"
#include "kinemo/include/kinemo.h"

#include <glib.h>
#include <gst/gst.h>

#include <memory>
#include <new>

// WidePathToUri reinterprets wchar_t as gunichar, which only works when both have the same size.
static_assert(sizeof(wchar_t) == sizeof(gunichar), "wide strings are UTF-32 on this platform");

namespace kinemo {

bool WidePathToUri(const wchar_t* pszPath, std::string& strUri)
{
    if (!pszPath || !*pszPath)
        return false;
    const kinemo::GCharPtr pszUtf8(
        g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(pszPath), -1, nullptr, nullptr, nullptr));
    if (!pszUtf8)
        return false;
    const kinemo::GCharPtr pszUri(gst_filename_to_uri(pszUtf8.get(), nullptr));
    if (!pszUri)
        return false;
    strUri = pszUri.get();
    return true;
}

}  // namespace kinemo

using kinemo::CGraphPlayer;
using kinemo::CKinemoApp;
using kinemo::KinemoApp;

namespace {

// Looked up afresh on each call because kmLoad and kmQuit replace the player; a kept pointer would
// dangle.
CGraphPlayer* Player()
{
    CKinemoApp* pApp = KinemoApp();
    return pApp ? pApp->Player() : nullptr;
}

}  // namespace

extern "C" {

void kmInitialize(void)
{
    kinemo::CreateKinemoApp();
}

void kmUninitialize(void)
{
    // The player object stays installed but has no graph, so a later kmPlay does nothing until
    // kmLoad builds a new player.
    if (CGraphPlayer* pPlayer = Player())
        pPlayer->Teardown();
}

void kmAttach(KMHWND hwnd)
{
    if (CKinemoApp* pApp = KinemoApp()) {
        pApp->SetVideoHost(hwnd);
        pApp->AnnounceVideoPath(hwnd);
    }
}

void kmLoad(const wchar_t* path)
{
    CKinemoApp* pApp = KinemoApp();
    if (!pApp)
        return;
    pApp->SetPlayer(nullptr);  // tears the old pipeline down first
    try {
        // Installed before Load runs, so the entry points can still reach the player if loading
        // fails.
        pApp->SetPlayer(std::make_unique<CGraphPlayer>(*pApp, pApp->VideoHost()));
        std::string strUri;
        kinemo::WidePathToUri(path, strUri);  // an unusable path fails to render
        // Blocks the caller: the wait for the first frame lasts up to 10 seconds, may repeat in
        // software after a hardware fault, and a sound file without a stated length can add a 3
        // second scan.
        pApp->Player()->Load(strUri);
    } catch (const std::bad_alloc&) {
        // Nothing may cross the C boundary; the player (if any) reads empty.
    }
}

void kmPlay(void)
{
    if (CGraphPlayer* pPlayer = Player())
        pPlayer->Play();
}

void kmPause(void)
{
    if (CGraphPlayer* pPlayer = Player())
        pPlayer->Pause();
}

void kmStop(void)
{
    if (CGraphPlayer* pPlayer = Player())
        pPlayer->Stop();
}

KMRESULT kmHandleGraphEvent(void)
{
    CGraphPlayer* pPlayer = Player();
    return pPlayer ? pPlayer->HandleGraphEvent() : 0;
}

KMRESULT kmNotifyOwnerMessage(KMHWND hwnd, uint32_t msg, int32_t wParam, int32_t lParam)
{
    CGraphPlayer* pPlayer = Player();
    // 0 also means the player handled the message; 1 means it has no video sink.
    return pPlayer ? pPlayer->NotifyOwnerMessage(hwnd, msg, wParam, lParam) : 0;
}

int32_t kmGetTotalTime(void)
{
    CGraphPlayer* pPlayer = Player();
    // Whole seconds, rounded down: 59.9 reads as 59.
    return pPlayer ? pPlayer->GetTotalTime() : 0;
}

int32_t kmGetCurrentPosition(void)
{
    CGraphPlayer* pPlayer = Player();
    return pPlayer ? pPlayer->GetCurrentPosition() : 0;
}

void kmSetCurrentPosition(int32_t seconds)
{
    if (CGraphPlayer* pPlayer = Player())
        pPlayer->SetCurrentPosition(seconds);
}

void kmSeekToBegin(void)
{
    if (CGraphPlayer* pPlayer = Player())
        pPlayer->SetCurrentPosition(0);
}

void kmSeekToEnd(void)
{
    if (CGraphPlayer* pPlayer = Player())
        pPlayer->SeekToEnd();
}

int32_t kmGetVolume(void)
{
    CGraphPlayer* pPlayer = Player();
    // Hundredths of a decibel, so 0 is full volume as well as the answer without a player. A
    // linear 0.5 reads as -602.
    return pPlayer ? pPlayer->GetVolume() : 0;
}

void kmSetVolume(int32_t volume)
{
    if (CGraphPlayer* pPlayer = Player())
        pPlayer->SetVolume(volume);
}

void kmPutFullMode(KMBOOL bFullMode)
{
    if (CGraphPlayer* pPlayer = Player())
        pPlayer->PutFullMode(bFullMode != 0);
}

void kmAdjustToWindow(void)
{
    if (CGraphPlayer* pPlayer = Player())
        pPlayer->AdjustToWindow();
}

void kmQuit(void)
{
    if (CKinemoApp* pApp = KinemoApp())
        pApp->SetPlayer(nullptr);
}

KMPLAYSTATE kmGetPlayState(void)
{
    CGraphPlayer* pPlayer = Player();
    if (!pPlayer)
        return KMPS_NOMEDIA;
    // Paused and stopped both report KMPS_NOTPLAYING. Reaching the end of the file does not change
    // the state by itself; HandleGraphEvent only posts a message.
    return pPlayer->playState() == CGraphPlayer::PlayState::Running ? KMPS_PLAYING : KMPS_NOTPLAYING;
}

}  // extern "C"
