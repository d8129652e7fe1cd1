#pragma once
// Structures, flags and result codes of the DirectX 5 subset, with DirectX 5's names and
// numbers. Our own declarations: laid out for this build, not for binary exchange with
// anything else. Direct3D's structures join this header.
#include <cstddef>
#include <cstdint>

#include "ZsWin32Types.h"

// ---- identifiers -----------------------------------------------------------------------
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
};
using IID = GUID;
using REFIID = const IID&;
using REFGUID = const GUID&;

inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDirectDraw{0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr IID IID_IDirectDraw2{0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
inline constexpr IID IID_IDirectDrawSurface{0x6C14DB81, 0xA733, 0x11CE,
                                            {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr IID IID_IDirectDrawSurface3{0xDA044E00, 0x69B2, 0x11D0,
                                             {0xA1, 0xD5, 0x00, 0xAA, 0x00, 0xB8, 0xDF, 0xBB}};
inline constexpr IID IID_IDirectDrawPalette{0x6C14DB84, 0xA733, 0x11CE,
                                            {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr IID IID_IDirectDrawClipper{0x6C14DB85, 0xA733, 0x11CE,
                                            {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// ---- result codes ----------------------------------------------------------------------
constexpr HRESULT zxDirectDrawResult(uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }

inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

inline constexpr HRESULT DDERR_ALREADYINITIALIZED = zxDirectDrawResult(5);
inline constexpr HRESULT DDERR_CANNOTATTACHSURFACE = zxDirectDrawResult(10);
inline constexpr HRESULT DDERR_CANNOTDETACHSURFACE = zxDirectDrawResult(20);
inline constexpr HRESULT DDERR_CURRENTLYNOTAVAIL = zxDirectDrawResult(40);
inline constexpr HRESULT DDERR_EXCEPTION = zxDirectDrawResult(55);
inline constexpr HRESULT DDERR_GENERIC = E_FAIL;
inline constexpr HRESULT DDERR_HEIGHTALIGN = zxDirectDrawResult(90);
inline constexpr HRESULT DDERR_INCOMPATIBLEPRIMARY = zxDirectDrawResult(95);
inline constexpr HRESULT DDERR_INVALIDCAPS = zxDirectDrawResult(100);
inline constexpr HRESULT DDERR_INVALIDCLIPLIST = zxDirectDrawResult(110);
inline constexpr HRESULT DDERR_INVALIDMODE = zxDirectDrawResult(120);
inline constexpr HRESULT DDERR_INVALIDOBJECT = zxDirectDrawResult(130);
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr HRESULT DDERR_INVALIDPIXELFORMAT = zxDirectDrawResult(145);
inline constexpr HRESULT DDERR_INVALIDRECT = zxDirectDrawResult(150);
inline constexpr HRESULT DDERR_LOCKEDSURFACES = zxDirectDrawResult(160);
inline constexpr HRESULT DDERR_NO3D = zxDirectDrawResult(170);
inline constexpr HRESULT DDERR_NOALPHAHW = zxDirectDrawResult(180);
inline constexpr HRESULT DDERR_NOCLIPLIST = zxDirectDrawResult(205);
inline constexpr HRESULT DDERR_NOCOLORCONVHW = zxDirectDrawResult(210);
inline constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = zxDirectDrawResult(212);
inline constexpr HRESULT DDERR_NOCOLORKEY = zxDirectDrawResult(215);
inline constexpr HRESULT DDERR_NOCOLORKEYHW = zxDirectDrawResult(220);
inline constexpr HRESULT DDERR_NODIRECTDRAWSUPPORT = zxDirectDrawResult(222);
inline constexpr HRESULT DDERR_NOEXCLUSIVEMODE = zxDirectDrawResult(225);
inline constexpr HRESULT DDERR_NOFLIPHW = zxDirectDrawResult(230);
inline constexpr HRESULT DDERR_NOGDI = zxDirectDrawResult(240);
inline constexpr HRESULT DDERR_NOMIRRORHW = zxDirectDrawResult(250);
inline constexpr HRESULT DDERR_NOTFOUND = zxDirectDrawResult(255);
inline constexpr HRESULT DDERR_NOOVERLAYHW = zxDirectDrawResult(260);
inline constexpr HRESULT DDERR_NORASTEROPHW = zxDirectDrawResult(280);
inline constexpr HRESULT DDERR_NOROTATIONHW = zxDirectDrawResult(290);
inline constexpr HRESULT DDERR_NOSTRETCHHW = zxDirectDrawResult(310);
inline constexpr HRESULT DDERR_NOT4BITCOLOR = zxDirectDrawResult(316);
inline constexpr HRESULT DDERR_NOT4BITCOLORINDEX = zxDirectDrawResult(317);
inline constexpr HRESULT DDERR_NOT8BITCOLOR = zxDirectDrawResult(320);
inline constexpr HRESULT DDERR_NOTEXTUREHW = zxDirectDrawResult(330);
inline constexpr HRESULT DDERR_NOVSYNCHW = zxDirectDrawResult(335);
inline constexpr HRESULT DDERR_NOZBUFFERHW = zxDirectDrawResult(340);
inline constexpr HRESULT DDERR_NOZOVERLAYHW = zxDirectDrawResult(350);
inline constexpr HRESULT DDERR_OUTOFCAPS = zxDirectDrawResult(360);
inline constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = zxDirectDrawResult(380);
inline constexpr HRESULT DDERR_OVERLAYCANTCLIP = zxDirectDrawResult(382);
inline constexpr HRESULT DDERR_OVERLAYCOLORKEYONLYONEACTIVE = zxDirectDrawResult(384);
inline constexpr HRESULT DDERR_PALETTEBUSY = zxDirectDrawResult(387);
inline constexpr HRESULT DDERR_COLORKEYNOTSET = zxDirectDrawResult(400);
inline constexpr HRESULT DDERR_SURFACEALREADYATTACHED = zxDirectDrawResult(410);
inline constexpr HRESULT DDERR_SURFACEALREADYDEPENDENT = zxDirectDrawResult(420);
inline constexpr HRESULT DDERR_SURFACEBUSY = zxDirectDrawResult(430);
inline constexpr HRESULT DDERR_CANTLOCKSURFACE = zxDirectDrawResult(435);
inline constexpr HRESULT DDERR_SURFACEISOBSCURED = zxDirectDrawResult(440);
inline constexpr HRESULT DDERR_SURFACELOST = zxDirectDrawResult(450);
inline constexpr HRESULT DDERR_SURFACENOTATTACHED = zxDirectDrawResult(460);
inline constexpr HRESULT DDERR_TOOBIGHEIGHT = zxDirectDrawResult(470);
inline constexpr HRESULT DDERR_TOOBIGSIZE = zxDirectDrawResult(480);
inline constexpr HRESULT DDERR_TOOBIGWIDTH = zxDirectDrawResult(490);
inline constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
inline constexpr HRESULT DDERR_UNSUPPORTEDFORMAT = zxDirectDrawResult(510);
inline constexpr HRESULT DDERR_UNSUPPORTEDMASK = zxDirectDrawResult(520);
inline constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = zxDirectDrawResult(537);
inline constexpr HRESULT DDERR_WASSTILLDRAWING = zxDirectDrawResult(540);
inline constexpr HRESULT DDERR_XALIGN = zxDirectDrawResult(560);
inline constexpr HRESULT DDERR_INVALIDDIRECTDRAWGUID = zxDirectDrawResult(561);
inline constexpr HRESULT DDERR_DIRECTDRAWALREADYCREATED = zxDirectDrawResult(562);
inline constexpr HRESULT DDERR_NODIRECTDRAWHW = zxDirectDrawResult(563);
inline constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = zxDirectDrawResult(564);
inline constexpr HRESULT DDERR_NOEMULATION = zxDirectDrawResult(565);
inline constexpr HRESULT DDERR_REGIONTOOSMALL = zxDirectDrawResult(566);
inline constexpr HRESULT DDERR_CLIPPERISUSINGHWND = zxDirectDrawResult(567);
inline constexpr HRESULT DDERR_NOCLIPPERATTACHED = zxDirectDrawResult(568);
inline constexpr HRESULT DDERR_NOHWND = zxDirectDrawResult(569);
inline constexpr HRESULT DDERR_HWNDSUBCLASSED = zxDirectDrawResult(570);
inline constexpr HRESULT DDERR_HWNDALREADYSET = zxDirectDrawResult(571);
inline constexpr HRESULT DDERR_NOPALETTEATTACHED = zxDirectDrawResult(572);
inline constexpr HRESULT DDERR_NOPALETTEHW = zxDirectDrawResult(573);
inline constexpr HRESULT DDERR_BLTFASTCANTCLIP = zxDirectDrawResult(574);
inline constexpr HRESULT DDERR_NOBLTHW = zxDirectDrawResult(575);
inline constexpr HRESULT DDERR_NODDROPSHW = zxDirectDrawResult(576);
inline constexpr HRESULT DDERR_OVERLAYNOTVISIBLE = zxDirectDrawResult(577);
inline constexpr HRESULT DDERR_NOOVERLAYDEST = zxDirectDrawResult(578);
inline constexpr HRESULT DDERR_INVALIDPOSITION = zxDirectDrawResult(579);
inline constexpr HRESULT DDERR_NOTAOVERLAYSURFACE = zxDirectDrawResult(580);
inline constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = zxDirectDrawResult(581);
inline constexpr HRESULT DDERR_NOTFLIPPABLE = zxDirectDrawResult(582);
inline constexpr HRESULT DDERR_CANTDUPLICATE = zxDirectDrawResult(583);
inline constexpr HRESULT DDERR_NOTLOCKED = zxDirectDrawResult(584);
inline constexpr HRESULT DDERR_CANTCREATEDC = zxDirectDrawResult(585);
inline constexpr HRESULT DDERR_NODC = zxDirectDrawResult(586);
inline constexpr HRESULT DDERR_WRONGMODE = zxDirectDrawResult(587);
inline constexpr HRESULT DDERR_IMPLICITLYCREATED = zxDirectDrawResult(588);
inline constexpr HRESULT DDERR_NOTPALETTIZED = zxDirectDrawResult(589);
inline constexpr HRESULT DDERR_UNSUPPORTEDMODE = zxDirectDrawResult(590);
inline constexpr HRESULT DDERR_NOMIPMAPHW = zxDirectDrawResult(591);
inline constexpr HRESULT DDERR_INVALIDSURFACETYPE = zxDirectDrawResult(592);
inline constexpr HRESULT DDERR_NOOPTIMIZEHW = zxDirectDrawResult(600);
inline constexpr HRESULT DDERR_NOTLOADED = zxDirectDrawResult(601);
inline constexpr HRESULT DDERR_DCALREADYCREATED = zxDirectDrawResult(620);
inline constexpr HRESULT DDERR_CANTPAGELOCK = zxDirectDrawResult(640);
inline constexpr HRESULT DDERR_CANTPAGEUNLOCK = zxDirectDrawResult(660);
inline constexpr HRESULT DDERR_NOTPAGELOCKED = zxDirectDrawResult(680);
inline constexpr HRESULT DDERR_MOREDATA = zxDirectDrawResult(690);
inline constexpr HRESULT DDERR_VIDEONOTACTIVE = zxDirectDrawResult(695);
inline constexpr HRESULT DDERR_DEVICEDOESNTOWNSURFACE = zxDirectDrawResult(699);
inline constexpr HRESULT DDERR_NOTINITIALIZED = CO_E_NOTINITIALIZED;
inline constexpr HRESULT DDERR_NOINTERFACE = E_NOINTERFACE;

// The DirectDraw results with their names, for error-name tables. The generic codes that
// DirectDraw shares with COM appear under their DirectDraw names.
struct ZxResultName {
    HRESULT code;
    const char* name;
};
inline constexpr ZxResultName kZxDirectDrawResultNames[] = {
    {DD_OK, "DD_OK"},
    {DDERR_ALREADYINITIALIZED, "DDERR_ALREADYINITIALIZED"},
    {DDERR_CANNOTATTACHSURFACE, "DDERR_CANNOTATTACHSURFACE"},
    {DDERR_CANNOTDETACHSURFACE, "DDERR_CANNOTDETACHSURFACE"},
    {DDERR_CURRENTLYNOTAVAIL, "DDERR_CURRENTLYNOTAVAIL"},
    {DDERR_EXCEPTION, "DDERR_EXCEPTION"},
    {DDERR_GENERIC, "DDERR_GENERIC"},
    {DDERR_HEIGHTALIGN, "DDERR_HEIGHTALIGN"},
    {DDERR_INCOMPATIBLEPRIMARY, "DDERR_INCOMPATIBLEPRIMARY"},
    {DDERR_INVALIDCAPS, "DDERR_INVALIDCAPS"},
    {DDERR_INVALIDCLIPLIST, "DDERR_INVALIDCLIPLIST"},
    {DDERR_INVALIDMODE, "DDERR_INVALIDMODE"},
    {DDERR_INVALIDOBJECT, "DDERR_INVALIDOBJECT"},
    {DDERR_INVALIDPARAMS, "DDERR_INVALIDPARAMS"},
    {DDERR_INVALIDPIXELFORMAT, "DDERR_INVALIDPIXELFORMAT"},
    {DDERR_INVALIDRECT, "DDERR_INVALIDRECT"},
    {DDERR_LOCKEDSURFACES, "DDERR_LOCKEDSURFACES"},
    {DDERR_NO3D, "DDERR_NO3D"},
    {DDERR_NOALPHAHW, "DDERR_NOALPHAHW"},
    {DDERR_NOCLIPLIST, "DDERR_NOCLIPLIST"},
    {DDERR_NOCOLORCONVHW, "DDERR_NOCOLORCONVHW"},
    {DDERR_NOCOOPERATIVELEVELSET, "DDERR_NOCOOPERATIVELEVELSET"},
    {DDERR_NOCOLORKEY, "DDERR_NOCOLORKEY"},
    {DDERR_NOCOLORKEYHW, "DDERR_NOCOLORKEYHW"},
    {DDERR_NODIRECTDRAWSUPPORT, "DDERR_NODIRECTDRAWSUPPORT"},
    {DDERR_NOEXCLUSIVEMODE, "DDERR_NOEXCLUSIVEMODE"},
    {DDERR_NOFLIPHW, "DDERR_NOFLIPHW"},
    {DDERR_NOGDI, "DDERR_NOGDI"},
    {DDERR_NOMIRRORHW, "DDERR_NOMIRRORHW"},
    {DDERR_NOTFOUND, "DDERR_NOTFOUND"},
    {DDERR_NOOVERLAYHW, "DDERR_NOOVERLAYHW"},
    {DDERR_NORASTEROPHW, "DDERR_NORASTEROPHW"},
    {DDERR_NOROTATIONHW, "DDERR_NOROTATIONHW"},
    {DDERR_NOSTRETCHHW, "DDERR_NOSTRETCHHW"},
    {DDERR_NOT4BITCOLOR, "DDERR_NOT4BITCOLOR"},
    {DDERR_NOT4BITCOLORINDEX, "DDERR_NOT4BITCOLORINDEX"},
    {DDERR_NOT8BITCOLOR, "DDERR_NOT8BITCOLOR"},
    {DDERR_NOTEXTUREHW, "DDERR_NOTEXTUREHW"},
    {DDERR_NOVSYNCHW, "DDERR_NOVSYNCHW"},
    {DDERR_NOZBUFFERHW, "DDERR_NOZBUFFERHW"},
    {DDERR_NOZOVERLAYHW, "DDERR_NOZOVERLAYHW"},
    {DDERR_OUTOFCAPS, "DDERR_OUTOFCAPS"},
    {DDERR_OUTOFMEMORY, "DDERR_OUTOFMEMORY"},
    {DDERR_OUTOFVIDEOMEMORY, "DDERR_OUTOFVIDEOMEMORY"},
    {DDERR_OVERLAYCANTCLIP, "DDERR_OVERLAYCANTCLIP"},
    {DDERR_OVERLAYCOLORKEYONLYONEACTIVE, "DDERR_OVERLAYCOLORKEYONLYONEACTIVE"},
    {DDERR_PALETTEBUSY, "DDERR_PALETTEBUSY"},
    {DDERR_COLORKEYNOTSET, "DDERR_COLORKEYNOTSET"},
    {DDERR_SURFACEALREADYATTACHED, "DDERR_SURFACEALREADYATTACHED"},
    {DDERR_SURFACEALREADYDEPENDENT, "DDERR_SURFACEALREADYDEPENDENT"},
    {DDERR_SURFACEBUSY, "DDERR_SURFACEBUSY"},
    {DDERR_CANTLOCKSURFACE, "DDERR_CANTLOCKSURFACE"},
    {DDERR_SURFACEISOBSCURED, "DDERR_SURFACEISOBSCURED"},
    {DDERR_SURFACELOST, "DDERR_SURFACELOST"},
    {DDERR_SURFACENOTATTACHED, "DDERR_SURFACENOTATTACHED"},
    {DDERR_TOOBIGHEIGHT, "DDERR_TOOBIGHEIGHT"},
    {DDERR_TOOBIGSIZE, "DDERR_TOOBIGSIZE"},
    {DDERR_TOOBIGWIDTH, "DDERR_TOOBIGWIDTH"},
    {DDERR_UNSUPPORTED, "DDERR_UNSUPPORTED"},
    {DDERR_UNSUPPORTEDFORMAT, "DDERR_UNSUPPORTEDFORMAT"},
    {DDERR_UNSUPPORTEDMASK, "DDERR_UNSUPPORTEDMASK"},
    {DDERR_VERTICALBLANKINPROGRESS, "DDERR_VERTICALBLANKINPROGRESS"},
    {DDERR_WASSTILLDRAWING, "DDERR_WASSTILLDRAWING"},
    {DDERR_XALIGN, "DDERR_XALIGN"},
    {DDERR_INVALIDDIRECTDRAWGUID, "DDERR_INVALIDDIRECTDRAWGUID"},
    {DDERR_DIRECTDRAWALREADYCREATED, "DDERR_DIRECTDRAWALREADYCREATED"},
    {DDERR_NODIRECTDRAWHW, "DDERR_NODIRECTDRAWHW"},
    {DDERR_PRIMARYSURFACEALREADYEXISTS, "DDERR_PRIMARYSURFACEALREADYEXISTS"},
    {DDERR_NOEMULATION, "DDERR_NOEMULATION"},
    {DDERR_REGIONTOOSMALL, "DDERR_REGIONTOOSMALL"},
    {DDERR_CLIPPERISUSINGHWND, "DDERR_CLIPPERISUSINGHWND"},
    {DDERR_NOCLIPPERATTACHED, "DDERR_NOCLIPPERATTACHED"},
    {DDERR_NOHWND, "DDERR_NOHWND"},
    {DDERR_HWNDSUBCLASSED, "DDERR_HWNDSUBCLASSED"},
    {DDERR_HWNDALREADYSET, "DDERR_HWNDALREADYSET"},
    {DDERR_NOPALETTEATTACHED, "DDERR_NOPALETTEATTACHED"},
    {DDERR_NOPALETTEHW, "DDERR_NOPALETTEHW"},
    {DDERR_BLTFASTCANTCLIP, "DDERR_BLTFASTCANTCLIP"},
    {DDERR_NOBLTHW, "DDERR_NOBLTHW"},
    {DDERR_NODDROPSHW, "DDERR_NODDROPSHW"},
    {DDERR_OVERLAYNOTVISIBLE, "DDERR_OVERLAYNOTVISIBLE"},
    {DDERR_NOOVERLAYDEST, "DDERR_NOOVERLAYDEST"},
    {DDERR_INVALIDPOSITION, "DDERR_INVALIDPOSITION"},
    {DDERR_NOTAOVERLAYSURFACE, "DDERR_NOTAOVERLAYSURFACE"},
    {DDERR_EXCLUSIVEMODEALREADYSET, "DDERR_EXCLUSIVEMODEALREADYSET"},
    {DDERR_NOTFLIPPABLE, "DDERR_NOTFLIPPABLE"},
    {DDERR_CANTDUPLICATE, "DDERR_CANTDUPLICATE"},
    {DDERR_NOTLOCKED, "DDERR_NOTLOCKED"},
    {DDERR_CANTCREATEDC, "DDERR_CANTCREATEDC"},
    {DDERR_NODC, "DDERR_NODC"},
    {DDERR_WRONGMODE, "DDERR_WRONGMODE"},
    {DDERR_IMPLICITLYCREATED, "DDERR_IMPLICITLYCREATED"},
    {DDERR_NOTPALETTIZED, "DDERR_NOTPALETTIZED"},
    {DDERR_UNSUPPORTEDMODE, "DDERR_UNSUPPORTEDMODE"},
    {DDERR_NOMIPMAPHW, "DDERR_NOMIPMAPHW"},
    {DDERR_INVALIDSURFACETYPE, "DDERR_INVALIDSURFACETYPE"},
    {DDERR_NOOPTIMIZEHW, "DDERR_NOOPTIMIZEHW"},
    {DDERR_NOTLOADED, "DDERR_NOTLOADED"},
    {DDERR_DCALREADYCREATED, "DDERR_DCALREADYCREATED"},
    {DDERR_CANTPAGELOCK, "DDERR_CANTPAGELOCK"},
    {DDERR_CANTPAGEUNLOCK, "DDERR_CANTPAGEUNLOCK"},
    {DDERR_NOTPAGELOCKED, "DDERR_NOTPAGELOCKED"},
    {DDERR_MOREDATA, "DDERR_MOREDATA"},
    {DDERR_VIDEONOTACTIVE, "DDERR_VIDEONOTACTIVE"},
    {DDERR_DEVICEDOESNTOWNSURFACE, "DDERR_DEVICEDOESNTOWNSURFACE"},
    {DDERR_NOTINITIALIZED, "DDERR_NOTINITIALIZED"},
    {DDERR_NOINTERFACE, "DDERR_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
};

// ---- cooperative levels, modes, waits, enumerations ------------------------------------
inline constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
inline constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
inline constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;
inline constexpr DWORD DDSCL_NORMAL = 0x00000008;
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;
inline constexpr DWORD DDSCL_ALLOWMODEX = 0x00000040;
inline constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x00000001;
inline constexpr DWORD DDWAITVB_BLOCKBEGINEVENT = 0x00000002;
inline constexpr DWORD DDWAITVB_BLOCKEND = 0x00000004;
inline constexpr DWORD DDEDM_REFRESHRATES = 0x00000001;
inline constexpr HRESULT DDENUMRET_CANCEL = 0;
inline constexpr HRESULT DDENUMRET_OK = 1;

// ---- surface descriptions --------------------------------------------------------------
inline constexpr DWORD DDSD_CAPS = 0x00000001;
inline constexpr DWORD DDSD_HEIGHT = 0x00000002;
inline constexpr DWORD DDSD_WIDTH = 0x00000004;
inline constexpr DWORD DDSD_PITCH = 0x00000008;
inline constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
inline constexpr DWORD DDSD_ZBUFFERBITDEPTH = 0x00000040;
inline constexpr DWORD DDSD_ALPHABITDEPTH = 0x00000080;
inline constexpr DWORD DDSD_LPSURFACE = 0x00000800;
inline constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
inline constexpr DWORD DDSD_CKDESTOVERLAY = 0x00002000;
inline constexpr DWORD DDSD_CKDESTBLT = 0x00004000;
inline constexpr DWORD DDSD_CKSRCOVERLAY = 0x00008000;
inline constexpr DWORD DDSD_CKSRCBLT = 0x00010000;
inline constexpr DWORD DDSD_MIPMAPCOUNT = 0x00020000;
inline constexpr DWORD DDSD_REFRESHRATE = 0x00040000;
inline constexpr DWORD DDSD_LINEARSIZE = 0x00080000;

inline constexpr DWORD DDSCAPS_ALPHA = 0x00000002;
inline constexpr DWORD DDSCAPS_BACKBUFFER = 0x00000004;
inline constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
inline constexpr DWORD DDSCAPS_FLIP = 0x00000010;
inline constexpr DWORD DDSCAPS_FRONTBUFFER = 0x00000020;
inline constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
inline constexpr DWORD DDSCAPS_OVERLAY = 0x00000080;
inline constexpr DWORD DDSCAPS_PALETTE = 0x00000100;
inline constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
inline constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
inline constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
inline constexpr DWORD DDSCAPS_3DDEVICE = 0x00002000;
inline constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
inline constexpr DWORD DDSCAPS_VISIBLE = 0x00008000;
inline constexpr DWORD DDSCAPS_WRITEONLY = 0x00010000;
inline constexpr DWORD DDSCAPS_ZBUFFER = 0x00020000;
inline constexpr DWORD DDSCAPS_OWNDC = 0x00040000;
inline constexpr DWORD DDSCAPS_MIPMAP = 0x00400000;
inline constexpr DWORD DDSCAPS_ALLOCONLOAD = 0x04000000;
inline constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
inline constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;

inline constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
inline constexpr DWORD DDPF_ALPHA = 0x00000002;
inline constexpr DWORD DDPF_FOURCC = 0x00000004;
inline constexpr DWORD DDPF_PALETTEINDEXED4 = 0x00000008;
inline constexpr DWORD DDPF_PALETTEINDEXEDTO8 = 0x00000010;
inline constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
inline constexpr DWORD DDPF_RGB = 0x00000040;
inline constexpr DWORD DDPF_COMPRESSED = 0x00000080;
inline constexpr DWORD DDPF_RGBTOYUV = 0x00000100;
inline constexpr DWORD DDPF_YUV = 0x00000200;
inline constexpr DWORD DDPF_ZBUFFER = 0x00000400;
inline constexpr DWORD DDPF_PALETTEINDEXED1 = 0x00000800;
inline constexpr DWORD DDPF_PALETTEINDEXED2 = 0x00001000;

inline constexpr DWORD DDBD_1 = 0x00004000;
inline constexpr DWORD DDBD_2 = 0x00002000;
inline constexpr DWORD DDBD_4 = 0x00001000;
inline constexpr DWORD DDBD_8 = 0x00000800;
inline constexpr DWORD DDBD_16 = 0x00000400;
inline constexpr DWORD DDBD_24 = 0x00000200;
inline constexpr DWORD DDBD_32 = 0x00000100;

struct DDSCAPS {
    DWORD dwCaps;
};

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;   // inclusive
    DWORD dwColorSpaceHighValue;  // inclusive
};

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        DWORD dwYUVBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwAlphaBitDepth;
    };
    union {
        DWORD dwRBitMask;
        DWORD dwYBitMask;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwUBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwVBitMask;
    };
    union {
        DWORD dwRGBAlphaBitMask;
        DWORD dwYUVAlphaBitMask;
        DWORD dwRGBZBitMask;
    };
};

struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    union {
        LONG lPitch;
        DWORD dwLinearSize;
    };
    DWORD dwBackBufferCount;
    union {
        DWORD dwMipMapCount;
        DWORD dwZBufferBitDepth;
        DWORD dwRefreshRate;
    };
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
// Callers written for the 32-bit layout pass this size; it is taken as this structure.
inline constexpr DWORD kZxSurfaceDescSize32 = 108;
constexpr bool zxSurfaceDescSizeOk(DWORD size) { return size == sizeof(DDSURFACEDESC) || size == kZxSurfaceDescSize32; }

// ---- locks, blits, colour keys, palettes -----------------------------------------------
inline constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
inline constexpr DWORD DDLOCK_WAIT = 0x00000001;
inline constexpr DWORD DDLOCK_EVENT = 0x00000002;
inline constexpr DWORD DDLOCK_READONLY = 0x00000010;
inline constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;
inline constexpr DWORD DDLOCK_NOSYSLOCK = 0x00000800;

inline constexpr DWORD DDBLT_ASYNC = 0x00000200;
inline constexpr DWORD DDBLT_COLORFILL = 0x00000400;
inline constexpr DWORD DDBLT_DDFX = 0x00000800;
inline constexpr DWORD DDBLT_DDROPS = 0x00001000;
inline constexpr DWORD DDBLT_KEYDEST = 0x00002000;
inline constexpr DWORD DDBLT_KEYDESTOVERRIDE = 0x00004000;
inline constexpr DWORD DDBLT_KEYSRC = 0x00008000;
inline constexpr DWORD DDBLT_KEYSRCOVERRIDE = 0x00010000;
inline constexpr DWORD DDBLT_ROP = 0x00020000;
inline constexpr DWORD DDBLT_ROTATIONANGLE = 0x00040000;
inline constexpr DWORD DDBLT_ZBUFFER = 0x00080000;
inline constexpr DWORD DDBLT_WAIT = 0x01000000;
inline constexpr DWORD DDBLT_DEPTHFILL = 0x02000000;

inline constexpr DWORD DDBLTFX_ARITHSTRETCHY = 0x00000001;
inline constexpr DWORD DDBLTFX_MIRRORLEFTRIGHT = 0x00000002;
inline constexpr DWORD DDBLTFX_MIRRORUPDOWN = 0x00000004;
inline constexpr DWORD DDBLTFX_NOTEARING = 0x00000008;
inline constexpr DWORD DDBLTFX_ROTATE180 = 0x00000010;

inline constexpr DWORD DDCKEY_COLORSPACE = 0x00000001;
inline constexpr DWORD DDCKEY_DESTBLT = 0x00000002;
inline constexpr DWORD DDCKEY_DESTOVERLAY = 0x00000004;
inline constexpr DWORD DDCKEY_SRCBLT = 0x00000008;
inline constexpr DWORD DDCKEY_SRCOVERLAY = 0x00000010;

inline constexpr DWORD DDPCAPS_4BIT = 0x00000001;
inline constexpr DWORD DDPCAPS_8BITENTRIES = 0x00000002;
inline constexpr DWORD DDPCAPS_8BIT = 0x00000004;
inline constexpr DWORD DDPCAPS_INITIALIZE = 0x00000008;
inline constexpr DWORD DDPCAPS_PRIMARYSURFACE = 0x00000010;
inline constexpr DWORD DDPCAPS_ALLOW256 = 0x00000040;
inline constexpr DWORD DDPCAPS_1BIT = 0x00000100;
inline constexpr DWORD DDPCAPS_2BIT = 0x00000200;

class IDirectDrawSurface;

struct DDBLTFX {
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwROP;
    DWORD dwDDROP;
    DWORD dwRotationAngle;
    DWORD dwZBufferOpCode;
    DWORD dwZBufferLow;
    DWORD dwZBufferHigh;
    DWORD dwZBufferBaseDest;
    DWORD dwZDestConstBitDepth;
    union {
        DWORD dwZDestConst;
        IDirectDrawSurface* lpDDSZBufferDest;
    };
    DWORD dwZSrcConstBitDepth;
    union {
        DWORD dwZSrcConst;
        IDirectDrawSurface* lpDDSZBufferSrc;
    };
    DWORD dwAlphaEdgeBlendBitDepth;
    DWORD dwAlphaEdgeBlend;
    DWORD dwReserved;
    DWORD dwAlphaDestConstBitDepth;
    union {
        DWORD dwAlphaDestConst;
        IDirectDrawSurface* lpDDSAlphaDest;
    };
    DWORD dwAlphaSrcConstBitDepth;
    union {
        DWORD dwAlphaSrcConst;
        IDirectDrawSurface* lpDDSAlphaSrc;
    };
    union {
        DWORD dwFillColor;
        DWORD dwFillDepth;
        DWORD dwFillPixel;
        IDirectDrawSurface* lpDDSPattern;
    };
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
};

// ---- capabilities ----------------------------------------------------------------------
inline constexpr DWORD DDCAPS_3D = 0x00000001;
inline constexpr DWORD DDCAPS_BLT = 0x00000040;
inline constexpr DWORD DDCAPS_BLTSTRETCH = 0x00000200;
inline constexpr DWORD DDCAPS_PALETTE = 0x00008000;
inline constexpr DWORD DDCAPS_COLORKEY = 0x00400000;
inline constexpr DWORD DDCAPS_BLTCOLORFILL = 0x04000000;

inline constexpr DWORD DDCKEYCAPS_DESTBLT = 0x00000001;
inline constexpr DWORD DDCKEYCAPS_SRCBLT = 0x00000200;
inline constexpr DWORD DDCKEYCAPS_SRCBLTCLRSPACE = 0x00000400;

inline constexpr DWORD DDFXCAPS_BLTMIRRORLEFTRIGHT = 0x00000040;
inline constexpr DWORD DDFXCAPS_BLTMIRRORUPDOWN = 0x00000080;
inline constexpr DWORD DDFXCAPS_BLTSHRINKX = 0x00000400;
inline constexpr DWORD DDFXCAPS_BLTSHRINKY = 0x00001000;
inline constexpr DWORD DDFXCAPS_BLTSTRETCHX = 0x00004000;
inline constexpr DWORD DDFXCAPS_BLTSTRETCHY = 0x00010000;

struct DDCAPS {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwFXAlphaCaps;
    DWORD dwPalCaps;
    DWORD dwSVCaps;
    DWORD dwAlphaBltConstBitDepths;
    DWORD dwAlphaBltPixelBitDepths;
    DWORD dwAlphaBltSurfaceBitDepths;
    DWORD dwAlphaOverlayConstBitDepths;
    DWORD dwAlphaOverlayPixelBitDepths;
    DWORD dwAlphaOverlaySurfaceBitDepths;
    DWORD dwZBufferBitDepths;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwMaxVisibleOverlays;
    DWORD dwCurrVisibleOverlays;
    DWORD dwNumFourCCCodes;
    DWORD dwAlignBoundarySrc;
    DWORD dwAlignSizeSrc;
    DWORD dwAlignBoundaryDest;
    DWORD dwAlignSizeDest;
    DWORD dwAlignStrideAlign;
    DWORD dwRops[8];
    DDSCAPS ddsCaps;
    DWORD dwMinOverlayStretch;
    DWORD dwMaxOverlayStretch;
    DWORD dwMinLiveVideoStretch;
    DWORD dwMaxLiveVideoStretch;
    DWORD dwMinHwCodecStretch;
    DWORD dwMaxHwCodecStretch;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwReserved3;
    DWORD dwSVBCaps;
    DWORD dwSVBCKeyCaps;
    DWORD dwSVBFXCaps;
    DWORD dwSVBRops[8];
    DWORD dwVSBCaps;
    DWORD dwVSBCKeyCaps;
    DWORD dwVSBFXCaps;
    DWORD dwVSBRops[8];
    DWORD dwSSBCaps;
    DWORD dwSSBCKeyCaps;
    DWORD dwSSBFXCaps;
    DWORD dwSSBRops[8];
    DWORD dwMaxVideoPorts;
    DWORD dwCurrVideoPorts;
    DWORD dwSVBCaps2;
    DWORD dwNLVBCaps;
    DWORD dwNLVBCaps2;
    DWORD dwNLVBCKeyCaps;
    DWORD dwNLVBFXCaps;
    DWORD dwNLVBRops[8];
};

// Display-mode enumeration: return DDENUMRET_OK to go on, DDENUMRET_CANCEL to stop.
using LPDDENUMMODESCALLBACK = HRESULT (*)(DDSURFACEDESC* mode, LPVOID context);

// ---- Direct3D device descriptions (the machine's device list holds them) ----------------
using D3DCOLORMODEL = DWORD;
inline constexpr D3DCOLORMODEL D3DCOLOR_MONO = 1;
inline constexpr D3DCOLORMODEL D3DCOLOR_RGB = 2;

inline constexpr DWORD D3DDD_COLORMODEL = 0x00000001;
inline constexpr DWORD D3DDD_DEVCAPS = 0x00000002;
inline constexpr DWORD D3DDD_TRANSFORMCAPS = 0x00000004;
inline constexpr DWORD D3DDD_LIGHTINGCAPS = 0x00000008;
inline constexpr DWORD D3DDD_BCLIPPING = 0x00000010;
inline constexpr DWORD D3DDD_LINECAPS = 0x00000020;
inline constexpr DWORD D3DDD_TRICAPS = 0x00000040;
inline constexpr DWORD D3DDD_DEVICERENDERBITDEPTH = 0x00000080;
inline constexpr DWORD D3DDD_DEVICEZBUFFERBITDEPTH = 0x00000100;
inline constexpr DWORD D3DDD_MAXBUFFERSIZE = 0x00000200;
inline constexpr DWORD D3DDD_MAXVERTEXCOUNT = 0x00000400;

struct D3DTRANSFORMCAPS {
    DWORD dwSize;
    DWORD dwCaps;
};

struct D3DLIGHTINGCAPS {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwLightingModel;
    DWORD dwNumLights;
};

struct D3DPRIMCAPS {
    DWORD dwSize;
    DWORD dwMiscCaps;
    DWORD dwRasterCaps;
    DWORD dwZCmpCaps;
    DWORD dwSrcBlendCaps;
    DWORD dwDestBlendCaps;
    DWORD dwAlphaCmpCaps;
    DWORD dwShadeCaps;
    DWORD dwTextureCaps;
    DWORD dwTextureFilterCaps;
    DWORD dwTextureBlendCaps;
    DWORD dwTextureAddressCaps;
    DWORD dwStippleWidth;
    DWORD dwStippleHeight;
};

struct D3DDEVICEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    D3DCOLORMODEL dcmColorModel;
    DWORD dwDevCaps;
    D3DTRANSFORMCAPS dtcTransformCaps;
    BOOL bClipping;
    D3DLIGHTINGCAPS dlcLightingCaps;
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    DWORD dwDeviceRenderBitDepth;
    DWORD dwDeviceZBufferBitDepth;
    DWORD dwMaxBufferSize;
    DWORD dwMaxVertexCount;
    DWORD dwMinTextureWidth;
    DWORD dwMinTextureHeight;
    DWORD dwMaxTextureWidth;
    DWORD dwMaxTextureHeight;
    DWORD dwMinStippleWidth;
    DWORD dwMaxStippleWidth;
    DWORD dwMinStippleHeight;
    DWORD dwMaxStippleHeight;
};
