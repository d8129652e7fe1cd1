/*
 * Supplies the constants and plain structures that the DirectDraw and Direct3D interfaces pass
 * between caller and library. Most structures open with dwSize, and descriptions add dwFlags,
 * whose bits name the members that hold a value. The constants come in two kinds: bit flags,
 * joined with | and tested with &, and numbered choices such as comparison functions, which must
 * be compared for equality. Capability bits later in the header mirror many of those choices.
 * Result codes are built by one function from small numbers, apart from those borrowed from COM.
 */
#pragma once
// Structures, flags and result codes of the DirectX 5 subset, with DirectX 5's names and
// numbers; identifiers and the generic result codes are the object model's. Our own
// declarations: laid out for this build, not for binary exchange with anything else.
// Direct3D's structures join this header.
#include <cstddef>
#include <cstdint>

#include "ZcUnknown.h"
#include "ZsWin32Types.h"

// ---- identifiers -----------------------------------------------------------------------
inline constexpr IID IID_IDirectDraw{0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// ZxDirectDrawObject::QueryInterface answers this identifier and the one above with the same
// object. Its log shows just the first field, here B3A6F3E0.
inline constexpr IID IID_IDirectDraw2{0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
// DirectDraw, surface, palette and clipper identifiers differ only in their first field, which
// ends in 80, 81, 84 and 85. The remaining fields are the same in the four.
inline constexpr IID IID_IDirectDrawSurface{0x6C14DB81, 0xA733, 0x11CE,
                                            {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// IDirectDrawSurface3 adds no methods to IDirectDrawSurface in this library, so the identifier is
// what tells a request for one from a request for the other.
inline constexpr IID IID_IDirectDrawSurface3{0xDA044E00, 0x69B2, 0x11D0,
                                             {0xA1, 0xD5, 0x00, 0xAA, 0x00, 0xB8, 0xDF, 0xBB}};
inline constexpr IID IID_IDirectDrawPalette{0x6C14DB84, 0xA733, 0x11CE,
                                            {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr IID IID_IDirectDrawClipper{0x6C14DB85, 0xA733, 0x11CE,
                                            {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// ---- result codes ----------------------------------------------------------------------
constexpr HRESULT zxDirectDrawResult(uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }

// Zero is also the value of DDENUMRET_CANCEL below, so an enumeration callback that returns DD_OK
// stops the enumeration.
inline constexpr HRESULT DD_OK = 0;

// The function above puts the number in the low 16 bits under 0x8876, so 5 becomes 0x88760005. The
// top bit is set, which makes the HRESULT negative and a failure to the usual COM tests. Numbers
// must stay below 0x10000 or they would run into the upper half.
inline constexpr HRESULT DDERR_ALREADYINITIALIZED = zxDirectDrawResult(5);
inline constexpr HRESULT DDERR_CANNOTATTACHSURFACE = zxDirectDrawResult(10);
inline constexpr HRESULT DDERR_CANNOTDETACHSURFACE = zxDirectDrawResult(20);
inline constexpr HRESULT DDERR_CURRENTLYNOTAVAIL = zxDirectDrawResult(40);
inline constexpr HRESULT DDERR_EXCEPTION = zxDirectDrawResult(55);
// An alias of a COM code, like INVALIDPARAMS, OUTOFMEMORY, UNSUPPORTED, NOTINITIALIZED and
// NOINTERFACE. Both names have one value, so they cannot be separate cases of a switch.
// GetDisplayMode returns it when the current mode cannot be read or described.
inline constexpr HRESULT DDERR_GENERIC = E_FAIL;
inline constexpr HRESULT DDERR_HEIGHTALIGN = zxDirectDrawResult(90);
inline constexpr HRESULT DDERR_INCOMPATIBLEPRIMARY = zxDirectDrawResult(95);
inline constexpr HRESULT DDERR_INVALIDCAPS = zxDirectDrawResult(100);
inline constexpr HRESULT DDERR_INVALIDCLIPLIST = zxDirectDrawResult(110);
// setDisplayMode gives this both for a mode the display does not list and for a listed one the
// system refuses to switch to.
inline constexpr HRESULT DDERR_INVALIDMODE = zxDirectDrawResult(120);
inline constexpr HRESULT DDERR_INVALIDOBJECT = zxDirectDrawResult(130);
// The usual answer of ZxDirectDrawObject to a null pointer, a wrong structure size or a bad mix of
// flags. Its QueryInterface is different and returns E_POINTER for a null result pointer.
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr HRESULT DDERR_INVALIDPIXELFORMAT = zxDirectDrawResult(145);
inline constexpr HRESULT DDERR_INVALIDRECT = zxDirectDrawResult(150);
inline constexpr HRESULT DDERR_LOCKEDSURFACES = zxDirectDrawResult(160);
inline constexpr HRESULT DDERR_NO3D = zxDirectDrawResult(170);
inline constexpr HRESULT DDERR_NOALPHAHW = zxDirectDrawResult(180);
inline constexpr HRESULT DDERR_NOCLIPLIST = zxDirectDrawResult(205);
inline constexpr HRESULT DDERR_NOCOLORCONVHW = zxDirectDrawResult(210);
// Returned by CreateSurface and SetDisplayMode until a cooperative level has been set. Calling
// SetCooperativeLevel and trying again cures it.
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
// 450 is 0x1C2, so callers see 0x887601C2. Surfaces answer with it once their DirectDraw object is
// gone, which they learn through the shared link.
inline constexpr HRESULT DDERR_SURFACELOST = zxDirectDrawResult(450);
inline constexpr HRESULT DDERR_SURFACENOTATTACHED = zxDirectDrawResult(460);
inline constexpr HRESULT DDERR_TOOBIGHEIGHT = zxDirectDrawResult(470);
inline constexpr HRESULT DDERR_TOOBIGSIZE = zxDirectDrawResult(480);
inline constexpr HRESULT DDERR_TOOBIGWIDTH = zxDirectDrawResult(490);
// WaitForVerticalBlank returns this for any wait other than the two plain blocking ones.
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
// The exclusive claim is kept by ZxMachine under an object's serial. setCooperativeLevel returns
// this when the claim is refused, and the object's previous level stays in force. 581 is 0x245, so
// the full value is 0x88760245.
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
// The highest number with a DDERR name. The Direct3D codes start right after it at 700 and use the
// same base, so the two families cannot collide.
inline constexpr HRESULT DDERR_DEVICEDOESNTOWNSURFACE = zxDirectDrawResult(699);
inline constexpr HRESULT DDERR_NOTINITIALIZED = CO_E_NOTINITIALIZED;
inline constexpr HRESULT DDERR_NOINTERFACE = E_NOINTERFACE;

// The DirectDraw results with their names, for error-name tables. The generic codes that
// DirectDraw shares with COM appear under their DirectDraw names.
struct ZxResultName {
    // The full HRESULT, not the small number it was built from: a lookup for a lost surface has to
    // compare with 0x887601C2, not 450.
    HRESULT code;
    // Points to a string literal, which lives as long as the program and must not be freed.
    const char* name;
};
// The rows are not sorted by value, because the borrowed COM codes stand among the DirectDraw
// ones, so a lookup has to scan and not bisect. The last two rows are COM codes without a DDERR
// name that the create and query methods return. The D3DERR codes have no rows. A result code
// added above needs its own row here to be found by name.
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
// setCooperativeLevel does not test this bit, NOWINDOWCHANGES or ALLOWMODEX. They are accepted and
// stored in the level with the rest.
inline constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
inline constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;
// Has to be given without EXCLUSIVE and without FULLSCREEN: 0x8 passes, 0x9 and 0x18 are refused.
// Taking this level also gives up an exclusive claim.
inline constexpr DWORD DDSCL_NORMAL = 0x00000008;
// Valid only together with FULLSCREEN, which makes 0x11 the smallest accepted exclusive level, and
// only with a window that is not a child.
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;
inline constexpr DWORD DDSCL_ALLOWMODEX = 0x00000040;
// The wait flags have separate bits, but WaitForVerticalBlank takes just one of BLOCKBEGIN and
// BLOCKEND at a time.
inline constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x00000001;
inline constexpr DWORD DDWAITVB_BLOCKBEGINEVENT = 0x00000002;
inline constexpr DWORD DDWAITVB_BLOCKEND = 0x00000004;
inline constexpr DWORD DDEDM_REFRESHRATES = 0x00000001;
// EnumDisplayModes stops on exactly this value. Any other return goes on to the next mode, even an
// error code.
inline constexpr HRESULT DDENUMRET_CANCEL = 0;
inline constexpr HRESULT DDENUMRET_OK = 1;

// ---- surface descriptions --------------------------------------------------------------
inline constexpr DWORD DDSD_CAPS = 0x00000001;
// Height has the lower bit and width the higher, in the order of the members in DDSURFACEDESC.
// CreateSurface logs the size when either bit is set.
inline constexpr DWORD DDSD_HEIGHT = 0x00000002;
inline constexpr DWORD DDSD_WIDTH = 0x00000004;
// Says that lPitch is the member in use. LINEARSIZE claims the same storage as dwLinearSize, so
// one description cannot carry both.
inline constexpr DWORD DDSD_PITCH = 0x00000008;
inline constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
// This bit, MIPMAPCOUNT and REFRESHRATE refer to three names for the same four bytes, so at most
// one of them can be meaningful in a description.
inline constexpr DWORD DDSD_ZBUFFERBITDEPTH = 0x00000040;
inline constexpr DWORD DDSD_ALPHABITDEPTH = 0x00000080;
inline constexpr DWORD DDSD_LPSURFACE = 0x00000800;
// Covers the whole nested DDPIXELFORMAT, whose own dwFlags then say which of its members apply.
inline constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
inline constexpr DWORD DDSD_CKDESTOVERLAY = 0x00002000;
inline constexpr DWORD DDSD_CKDESTBLT = 0x00004000;
inline constexpr DWORD DDSD_CKSRCOVERLAY = 0x00008000;
inline constexpr DWORD DDSD_CKSRCBLT = 0x00010000;
inline constexpr DWORD DDSD_MIPMAPCOUNT = 0x00020000;
// Set for enumerated and current modes. With width, height, pitch and pixel format the flags that
// describeMode writes come to 0x4100E.
inline constexpr DWORD DDSD_REFRESHRATE = 0x00040000;
inline constexpr DWORD DDSD_LINEARSIZE = 0x00080000;

// The same bits serve in two directions: in a surface description they ask for a kind of surface,
// and in DDCAPS they report the kinds on offer.
inline constexpr DWORD DDSCAPS_ALPHA = 0x00000002;
inline constexpr DWORD DDSCAPS_BACKBUFFER = 0x00000004;
inline constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
inline constexpr DWORD DDSCAPS_FLIP = 0x00000010;
inline constexpr DWORD DDSCAPS_FRONTBUFFER = 0x00000020;
inline constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
inline constexpr DWORD DDSCAPS_OVERLAY = 0x00000080;
inline constexpr DWORD DDSCAPS_PALETTE = 0x00000100;
inline constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
// GetAvailableVidMem tests this bit and then reports 0 bytes. In the caps it marks the emulation:
// the common surface kinds are 0x23340, and with this bit 0x23B40.
inline constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
inline constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
inline constexpr DWORD DDSCAPS_3DDEVICE = 0x00002000;
// fillCaps sets this with LOCALVIDMEM for the hardware, which raises the common 0x23340 to
// 0x10027340. The emulation gets neither bit.
inline constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
inline constexpr DWORD DDSCAPS_VISIBLE = 0x00008000;
inline constexpr DWORD DDSCAPS_WRITEONLY = 0x00010000;
inline constexpr DWORD DDSCAPS_ZBUFFER = 0x00020000;
inline constexpr DWORD DDSCAPS_OWNDC = 0x00040000;
inline constexpr DWORD DDSCAPS_MIPMAP = 0x00400000;
inline constexpr DWORD DDSCAPS_ALLOCONLOAD = 0x04000000;
inline constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
inline constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;

// Pixel format flags decide how the unions of DDPIXELFORMAT are to be read. This one is an
// addition to another kind, saying that dwRGBAlphaBitMask holds the alpha bits of an RGB pixel.
inline constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
inline constexpr DWORD DDPF_ALPHA = 0x00000002;
inline constexpr DWORD DDPF_FOURCC = 0x00000004;
inline constexpr DWORD DDPF_PALETTEINDEXED4 = 0x00000008;
inline constexpr DWORD DDPF_PALETTEINDEXEDTO8 = 0x00000010;
// The bits of the palette formats do not follow the index size: 4 bits is 0x8, 8 bits is 0x20, 1
// bit is 0x800 and 2 bits is 0x1000. Calculating the flag from the size would pick the wrong one.
inline constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
inline constexpr DWORD DDPF_RGB = 0x00000040;
inline constexpr DWORD DDPF_COMPRESSED = 0x00000080;
inline constexpr DWORD DDPF_RGBTOYUV = 0x00000100;
inline constexpr DWORD DDPF_YUV = 0x00000200;
// Marks a depth format. The size is then read as dwZBufferBitDepth, which shares its storage with
// dwRGBBitCount, so a test of the bit count alone cannot tell a 16-bit depth buffer from a 16-bit
// colour surface.
inline constexpr DWORD DDPF_ZBUFFER = 0x00000400;
inline constexpr DWORD DDPF_PALETTEINDEXED1 = 0x00000800;
inline constexpr DWORD DDPF_PALETTEINDEXED2 = 0x00001000;

// Depths are a mask here, so several fit in one DWORD, and a deeper format has a lower bit. Up to
// 16 the bit is 0x4000 divided by the depth: 16 gives 0x400. The rule ends there, as 24 takes
// 0x200 and 32 takes 0x100.
inline constexpr DWORD DDBD_1 = 0x00004000;
inline constexpr DWORD DDBD_2 = 0x00002000;
inline constexpr DWORD DDBD_4 = 0x00001000;
inline constexpr DWORD DDBD_8 = 0x00000800;
// fillCaps reports 16, 24 and 32 bits for z-buffers, together 0x700. A test must use these bits
// and not the plain number 16.
inline constexpr DWORD DDBD_16 = 0x00000400;
inline constexpr DWORD DDBD_24 = 0x00000200;
inline constexpr DWORD DDBD_32 = 0x00000100;

// A structure around a single DWORD, so it has the size of one and adds no padding inside
// DDSURFACEDESC or DDCAPS.
struct DDSCAPS {
    DWORD dwCaps;
};

// A range of pixel values, not of separate colour channels. One colour is stored twice: low and
// high both 0xF81F match just that pixel value, while 10 to 12 matches 10, 11 and 12.
struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;   // inclusive
    DWORD dwColorSpaceHighValue;  // inclusive
};

// The unions give one set of storage several meanings, so dwFlags must be read before any of the
// members below it. Eight DWORDs make 32 bytes in 32-bit and 64-bit builds alike, as there is no
// pointer.
struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    union {
        // The total bits per pixel, unused ones included. In a filter for EnumDisplayModes this is
        // the one pixel format member that is compared.
        DWORD dwRGBBitCount;
        DWORD dwYUVBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwAlphaBitDepth;
    };
    union {
        // A mask has ones where the channel's bits lie in the pixel. In a 5-6-5 format red is
        // 0xF800, green 0x07E0 and blue 0x001F; the lowest set bit gives the shift, 11 for red.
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
        // Meaningful for an RGB format only with DDPF_ALPHAPIXELS. Without that flag, leftover
        // bits of the pixel carry no alpha.
        DWORD dwRGBAlphaBitMask;
        DWORD dwYUVAlphaBitMask;
        DWORD dwRGBZBitMask;
    };
};

// The caller fills in dwSize before passing this, since the methods that take it check the size
// first. As input, a member counts only if its DDSD bit is set; as output, describeMode zeroes
// whatever it does not fill.
struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    // Height comes before width. An initialiser that lists values by position must keep that
    // order, or the picture is turned on its side.
    DWORD dwHeight;
    DWORD dwWidth;
    union {
        // Bytes from the start of one row to the next, which can be more than the width times the
        // bytes per pixel when rows are padded. Step through rows with this value and not with the
        // width.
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
    // The pointer is why the size depends on the build. With 4-byte pointers the members add up to
    // 108 bytes; with 8-byte pointers there are 4 bytes of padding before it and 4 at the end,
    // which makes 120.
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    // Nested by value, with its own dwSize and dwFlags. EnumDisplayModes looks inside a filter's
    // copy only when DDSD_PIXELFORMAT is set.
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
// Callers written for the 32-bit layout pass this size; it is taken as this structure.
inline constexpr DWORD kZxSurfaceDescSize32 = 108;
// Used on both input and output descriptions before any other member is read. A structure whose
// size was never set, such as one filled with zeros, is refused. In a 32-bit build both sides of
// the test are 108.
constexpr bool zxSurfaceDescSizeOk(DWORD size) { return size == sizeof(DDSURFACEDESC) || size == kZxSurfaceDescSize32; }

// ---- locks, blits, colour keys, palettes -----------------------------------------------
inline constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
// The lock flag above is 0, so it adds nothing to a mask and cannot be detected with &. The flags
// from here on are real bits.
inline constexpr DWORD DDLOCK_WAIT = 0x00000001;
inline constexpr DWORD DDLOCK_EVENT = 0x00000002;
// READONLY and WRITEONLY are separate bits and not one choice: a lock with neither set promises
// nothing about how the memory will be used.
inline constexpr DWORD DDLOCK_READONLY = 0x00000010;
inline constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;
inline constexpr DWORD DDLOCK_NOSYSLOCK = 0x00000800;

inline constexpr DWORD DDBLT_ASYNC = 0x00000200;
// Needs no source surface: the value comes from dwFillColor in DDBLTFX and is a raw pixel value in
// the destination's format, not a D3DCOLOR.
inline constexpr DWORD DDBLT_COLORFILL = 0x00000400;
// Says that dwDDFX in the DDBLTFX structure is to be obeyed. The DDBLTFX_ values belong in that
// member and not among these flags.
inline constexpr DWORD DDBLT_DDFX = 0x00000800;
inline constexpr DWORD DDBLT_DDROPS = 0x00001000;
inline constexpr DWORD DDBLT_KEYDEST = 0x00002000;
inline constexpr DWORD DDBLT_KEYDESTOVERRIDE = 0x00004000;
// Takes the colour key stored on the source surface, whereas KEYSRCOVERRIDE takes ddckSrcColorkey
// from the DDBLTFX passed with the call. KEYDEST and its override are paired in the same way for
// the destination.
inline constexpr DWORD DDBLT_KEYSRC = 0x00008000;
inline constexpr DWORD DDBLT_KEYSRCOVERRIDE = 0x00010000;
inline constexpr DWORD DDBLT_ROP = 0x00020000;
inline constexpr DWORD DDBLT_ROTATIONANGLE = 0x00040000;
inline constexpr DWORD DDBLT_ZBUFFER = 0x00080000;
inline constexpr DWORD DDBLT_WAIT = 0x01000000;
// The depth counterpart of COLORFILL. Its value dwFillDepth shares storage with dwFillColor, so
// one call can carry only one of the two.
inline constexpr DWORD DDBLT_DEPTHFILL = 0x02000000;

inline constexpr DWORD DDBLTFX_ARITHSTRETCHY = 0x00000001;
// Mirroring both ways, 0x6, gives the same picture as ROTATE180: the pixel at the top left ends at
// the bottom right in either case.
inline constexpr DWORD DDBLTFX_MIRRORLEFTRIGHT = 0x00000002;
inline constexpr DWORD DDBLTFX_MIRRORUPDOWN = 0x00000004;
inline constexpr DWORD DDBLTFX_NOTEARING = 0x00000008;
inline constexpr DWORD DDBLTFX_ROTATE180 = 0x00000010;

// States that the key is a range from low to high. Without it a key stands for a single value.
inline constexpr DWORD DDCKEY_COLORSPACE = 0x00000001;
// This and the next three flags select which of a surface's four keys is meant. They match the
// four ddckCK members of DDSURFACEDESC and the DDSD_CK bits, but with different numbers, so they
// cannot be exchanged.
inline constexpr DWORD DDCKEY_DESTBLT = 0x00000002;
inline constexpr DWORD DDCKEY_DESTOVERLAY = 0x00000004;
inline constexpr DWORD DDCKEY_SRCBLT = 0x00000008;
inline constexpr DWORD DDCKEY_SRCOVERLAY = 0x00000010;

// The numbers do not give the index width: 4 bits is 0x1, 8 bits is 0x4, 1 bit is 0x100 and 2 bits
// is 0x200. CreatePalette refuses the three smaller ones even when 8BIT is also present.
inline constexpr DWORD DDPCAPS_4BIT = 0x00000001;
inline constexpr DWORD DDPCAPS_8BITENTRIES = 0x00000002;
// The one index size that CreatePalette accepts and fillCaps reports. 8BITENTRIES has a similar
// name but is a different bit, 0x2, and does not satisfy the check.
inline constexpr DWORD DDPCAPS_8BIT = 0x00000004;
inline constexpr DWORD DDPCAPS_INITIALIZE = 0x00000008;
inline constexpr DWORD DDPCAPS_PRIMARYSURFACE = 0x00000010;
inline constexpr DWORD DDPCAPS_ALLOW256 = 0x00000040;
inline constexpr DWORD DDPCAPS_1BIT = 0x00000100;
inline constexpr DWORD DDPCAPS_2BIT = 0x00000200;

class IDirectDrawSurface;

// Extra arguments for a blit. The flags given to Blt decide which members are read, so those
// without a matching flag are ignored. The members that hold surface pointers make the size differ
// between 32-bit and 64-bit builds; dwSize should come from sizeof and not from a fixed number.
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
    // Either a constant or a surface, with nothing in the structure itself to say which was
    // written. Reading the other member would take a number for a pointer, so the choice has to
    // come from the blit flags. The other unions of this kind below follow the same rule.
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
    // One slot for the fill value or the pattern. The three DWORD names are interchangeable, but
    // the pointer is wider than they are in a 64-bit build.
    union {
        DWORD dwFillColor;
        DWORD dwFillDepth;
        DWORD dwFillPixel;
        IDirectDrawSurface* lpDDSPattern;
    };
    // The destination key comes first here and the source key second. They are read for the two
    // OVERRIDE flags; plain keyed blits use the keys stored on the surfaces.
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
};

// ---- capabilities ----------------------------------------------------------------------
inline constexpr DWORD DDCAPS_3D = 0x00000001;
// fillCaps reports this with BLTSTRETCH, BLTCOLORFILL, COLORKEY and PALETTE for both hardware and
// emulation, 0x04408240 in all.
inline constexpr DWORD DDCAPS_BLT = 0x00000040;
inline constexpr DWORD DDCAPS_BLTSTRETCH = 0x00000200;
inline constexpr DWORD DDCAPS_PALETTE = 0x00008000;
inline constexpr DWORD DDCAPS_COLORKEY = 0x00400000;
inline constexpr DWORD DDCAPS_BLTCOLORFILL = 0x04000000;

// These bits go into dwCKeyCaps, the one group that fillCaps takes from ZxMachine, with the
// hardware flag as its argument.
inline constexpr DWORD DDCKEYCAPS_DESTBLT = 0x00000001;
inline constexpr DWORD DDCKEYCAPS_SRCBLT = 0x00000200;
// Goes beyond SRCBLT: it promises source keys that span a range of values, where SRCBLT alone
// speaks for a key of one value.
inline constexpr DWORD DDCKEYCAPS_SRCBLTCLRSPACE = 0x00000400;

// fillCaps sets all six of these, 0x154C0, for hardware and emulation alike. Shrinking and
// stretching have separate bits for x and y.
inline constexpr DWORD DDFXCAPS_BLTMIRRORLEFTRIGHT = 0x00000040;
inline constexpr DWORD DDFXCAPS_BLTMIRRORUPDOWN = 0x00000080;
inline constexpr DWORD DDFXCAPS_BLTSHRINKX = 0x00000400;
inline constexpr DWORD DDFXCAPS_BLTSHRINKY = 0x00001000;
inline constexpr DWORD DDFXCAPS_BLTSTRETCHX = 0x00004000;
inline constexpr DWORD DDFXCAPS_BLTSTRETCHY = 0x00010000;

// Contains only DWORDs, 91 of them once the arrays are counted, so it takes 364 bytes in 32-bit
// and 64-bit builds alike. That is why GetCaps can insist on one exact size, unlike the surface
// description. Members that fillCaps does not set read as 0.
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
    // A mask of DDBD bits, not a number of bits: 0x700 stands for 16, 24 and 32.
    DWORD dwZBufferBitDepths;
    // Byte counts in 32 bits, here and in dwVidMemFree. A machine with more memory reports
    // 0xFFFFFFFF, so that value means at least this much.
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
    // One bit for each of the 256 raster operations. Operation n is bit n % 32 of word n / 32: the
    // plain copy, 0xCC or 204, is bit 12 of word 6.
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
    // The SVB, VSB, SSB and NLVB groups from here on repeat the caps, key, effect and raster
    // members for further kinds of blit. fillCaps writes none of them, so they stay 0.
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

// These bits say which members of D3DDEVICEDESC are filled in; with all eleven set the mask is
// 0x7FF. Their order is nearly that of the members, but lighting comes before clipping here and
// after it in the structure.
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

// Nested in D3DDEVICEDESC with a dwSize of its own, as are the lighting and primitive caps.
// Filling in only the outer size leaves these unset.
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

// Used twice in a device description, once for lines and once for triangles, so a feature offered
// for triangles still has to be looked up separately for lines. Its fourteen DWORDs take 56 bytes.
struct D3DPRIMCAPS {
    DWORD dwSize;
    DWORD dwMiscCaps;
    DWORD dwRasterCaps;
    // Read with the D3DPCMPCAPS bits, as is dwAlphaCmpCaps further down. The depth and alpha tests
    // share one set of comparison functions but may support different ones.
    DWORD dwZCmpCaps;
    // Source and destination factors have a mask each, both read with D3DPBLENDCAPS bits. A blend
    // is possible only if each factor is found in the mask for its own side.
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

// What one device can do. A device enumeration callback receives two of these, one for hardware
// and one for software, so the same question can have two answers for one device.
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
    // A mask of DDBD bits, like the z-buffer depths below it, so a device that draws in 16 and 32
    // bits has 0x500 here.
    DWORD dwDeviceRenderBitDepth;
    DWORD dwDeviceZBufferBitDepth;
    DWORD dwMaxBufferSize;
    DWORD dwMaxVertexCount;
    // The texture and stipple limits have no D3DDD bit, so dwFlags cannot tell whether they were
    // filled in.
    DWORD dwMinTextureWidth;
    DWORD dwMinTextureHeight;
    DWORD dwMaxTextureWidth;
    DWORD dwMaxTextureHeight;
    DWORD dwMinStippleWidth;
    DWORD dwMaxStippleWidth;
    DWORD dwMinStippleHeight;
    DWORD dwMaxStippleHeight;
};

// ---- Direct3D 5 ------------------------------------------------------------------------
inline constexpr IID IID_IDirect3D2{0x6AAE1EC1, 0x662A, 0x11D0, {0x88, 0x9D, 0x00, 0xAA, 0x00, 0xBB, 0xB7, 0x6A}};
// The device, viewport, texture and material identifiers differ only in the last digit of the
// first field: 1, 0, 2 and 3 in that order.
inline constexpr IID IID_IDirect3DDevice2{0x93281501, 0x8CF8, 0x11D0,
                                          {0x89, 0xAB, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};
inline constexpr IID IID_IDirect3DViewport2{0x93281500, 0x8CF8, 0x11D0,
                                            {0x89, 0xAB, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};
inline constexpr IID IID_IDirect3DTexture2{0x93281502, 0x8CF8, 0x11D0,
                                           {0x89, 0xAB, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};
inline constexpr IID IID_IDirect3DMaterial2{0x93281503, 0x8CF8, 0x11D0,
                                            {0x89, 0xAB, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};
// Names a kind of device and not an interface. CreateDevice takes it as its first argument, and
// the enumeration callback is handed such an identifier for a device it reports.
inline constexpr GUID IID_IDirect3DRGBDevice{0xA4665C60, 0x2673, 0x11CF,
                                             {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
inline constexpr GUID IID_IDirect3DHALDevice{0x84E63DE0, 0x46AA, 0x11CF,
                                             {0x81, 0x6F, 0x00, 0x00, 0xC0, 0x20, 0x15, 0x6E}};

// The same 0 as DD_OK, so results of the two families can be tested alike.
inline constexpr HRESULT D3D_OK = DD_OK;
// Built by the same function as the DirectDraw codes: 700 is 0x2BC, which gives 0x887602BC.
inline constexpr HRESULT D3DERR_BADMAJORVERSION = zxDirectDrawResult(700);
inline constexpr HRESULT D3DERR_BADMINORVERSION = zxDirectDrawResult(701);
inline constexpr HRESULT D3DERR_INVALID_DEVICE = zxDirectDrawResult(705);
inline constexpr HRESULT D3DERR_INITFAILED = zxDirectDrawResult(706);
inline constexpr HRESULT D3DERR_DEVICEAGGREGATED = zxDirectDrawResult(707);
inline constexpr HRESULT D3DERR_EXECUTE_CREATE_FAILED = zxDirectDrawResult(710);
inline constexpr HRESULT D3DERR_EXECUTE_DESTROY_FAILED = zxDirectDrawResult(711);
inline constexpr HRESULT D3DERR_EXECUTE_LOCK_FAILED = zxDirectDrawResult(712);
inline constexpr HRESULT D3DERR_EXECUTE_UNLOCK_FAILED = zxDirectDrawResult(713);
inline constexpr HRESULT D3DERR_EXECUTE_LOCKED = zxDirectDrawResult(714);
inline constexpr HRESULT D3DERR_EXECUTE_NOT_LOCKED = zxDirectDrawResult(715);
inline constexpr HRESULT D3DERR_EXECUTE_FAILED = zxDirectDrawResult(716);
inline constexpr HRESULT D3DERR_EXECUTE_CLIPPED_FAILED = zxDirectDrawResult(717);
inline constexpr HRESULT D3DERR_TEXTURE_NO_SUPPORT = zxDirectDrawResult(720);
inline constexpr HRESULT D3DERR_TEXTURE_CREATE_FAILED = zxDirectDrawResult(721);
inline constexpr HRESULT D3DERR_TEXTURE_DESTROY_FAILED = zxDirectDrawResult(722);
inline constexpr HRESULT D3DERR_TEXTURE_LOCK_FAILED = zxDirectDrawResult(723);
inline constexpr HRESULT D3DERR_TEXTURE_UNLOCK_FAILED = zxDirectDrawResult(724);
inline constexpr HRESULT D3DERR_TEXTURE_LOAD_FAILED = zxDirectDrawResult(725);
inline constexpr HRESULT D3DERR_TEXTURE_SWAP_FAILED = zxDirectDrawResult(726);
inline constexpr HRESULT D3DERR_TEXTURE_LOCKED = zxDirectDrawResult(727);
inline constexpr HRESULT D3DERR_TEXTURE_NOT_LOCKED = zxDirectDrawResult(728);
inline constexpr HRESULT D3DERR_TEXTURE_GETSURF_FAILED = zxDirectDrawResult(729);
inline constexpr HRESULT D3DERR_MATRIX_CREATE_FAILED = zxDirectDrawResult(730);
inline constexpr HRESULT D3DERR_MATRIX_DESTROY_FAILED = zxDirectDrawResult(731);
inline constexpr HRESULT D3DERR_MATRIX_SETDATA_FAILED = zxDirectDrawResult(732);
inline constexpr HRESULT D3DERR_MATRIX_GETDATA_FAILED = zxDirectDrawResult(733);
inline constexpr HRESULT D3DERR_SETVIEWPORTDATA_FAILED = zxDirectDrawResult(734);
inline constexpr HRESULT D3DERR_INVALIDCURRENTVIEWPORT = zxDirectDrawResult(735);
inline constexpr HRESULT D3DERR_INVALIDPRIMITIVETYPE = zxDirectDrawResult(736);
inline constexpr HRESULT D3DERR_INVALIDVERTEXTYPE = zxDirectDrawResult(737);
inline constexpr HRESULT D3DERR_TEXTURE_BADSIZE = zxDirectDrawResult(738);
inline constexpr HRESULT D3DERR_INVALIDRAMPTEXTURE = zxDirectDrawResult(739);
inline constexpr HRESULT D3DERR_MATERIAL_CREATE_FAILED = zxDirectDrawResult(740);
inline constexpr HRESULT D3DERR_MATERIAL_DESTROY_FAILED = zxDirectDrawResult(741);
inline constexpr HRESULT D3DERR_MATERIAL_SETDATA_FAILED = zxDirectDrawResult(742);
inline constexpr HRESULT D3DERR_MATERIAL_GETDATA_FAILED = zxDirectDrawResult(743);
inline constexpr HRESULT D3DERR_INVALIDPALETTE = zxDirectDrawResult(744);
inline constexpr HRESULT D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY = zxDirectDrawResult(745);
inline constexpr HRESULT D3DERR_ZBUFF_NEEDS_VIDEOMEMORY = zxDirectDrawResult(746);
inline constexpr HRESULT D3DERR_SURFACENOTINVIDMEM = zxDirectDrawResult(747);
inline constexpr HRESULT D3DERR_LIGHT_SET_FAILED = zxDirectDrawResult(750);
inline constexpr HRESULT D3DERR_LIGHTHASVIEWPORT = zxDirectDrawResult(751);
inline constexpr HRESULT D3DERR_LIGHTNOTINTHISVIEWPORT = zxDirectDrawResult(752);
// Scene calls must come in pairs. This is for beginning a scene while one is open, and the next
// code for ending one when none is.
inline constexpr HRESULT D3DERR_SCENE_IN_SCENE = zxDirectDrawResult(760);
inline constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = zxDirectDrawResult(761);
inline constexpr HRESULT D3DERR_SCENE_BEGIN_FAILED = zxDirectDrawResult(762);
inline constexpr HRESULT D3DERR_SCENE_END_FAILED = zxDirectDrawResult(763);
inline constexpr HRESULT D3DERR_INBEGIN = zxDirectDrawResult(770);
inline constexpr HRESULT D3DERR_NOTINBEGIN = zxDirectDrawResult(771);
inline constexpr HRESULT D3DERR_NOVIEWPORTS = zxDirectDrawResult(772);
inline constexpr HRESULT D3DERR_VIEWPORTDATANOTSET = zxDirectDrawResult(773);
inline constexpr HRESULT D3DERR_VIEWPORTHASNODEVICE = zxDirectDrawResult(774);
inline constexpr HRESULT D3DERR_NOCURRENTVIEWPORT = zxDirectDrawResult(775);

// As in DirectDraw, 0 stops the enumeration, so a callback that returns D3D_OK ends it after one
// item.
inline constexpr HRESULT D3DENUMRET_CANCEL = DDENUMRET_CANCEL;
inline constexpr HRESULT D3DENUMRET_OK = DDENUMRET_OK;

// Bits for dwDevCaps in a device description, which count only when D3DDD_DEVCAPS is set there.
inline constexpr DWORD D3DDEVCAPS_FLOATTLVERTEX = 0x00000001;
inline constexpr DWORD D3DDEVCAPS_SORTINCREASINGZ = 0x00000002;
inline constexpr DWORD D3DDEVCAPS_SORTDECREASINGZ = 0x00000004;
inline constexpr DWORD D3DDEVCAPS_SORTEXACT = 0x00000008;
inline constexpr DWORD D3DDEVCAPS_EXECUTESYSTEMMEMORY = 0x00000010;
inline constexpr DWORD D3DDEVCAPS_EXECUTEVIDEOMEMORY = 0x00000020;
inline constexpr DWORD D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = 0x00000040;
inline constexpr DWORD D3DDEVCAPS_TLVERTEXVIDEOMEMORY = 0x00000080;
inline constexpr DWORD D3DDEVCAPS_TEXTURESYSTEMMEMORY = 0x00000100;
inline constexpr DWORD D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x00000200;
inline constexpr DWORD D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x00000400;
inline constexpr DWORD D3DDEVCAPS_CANRENDERAFTERFLIP = 0x00000800;
inline constexpr DWORD D3DDEVCAPS_TEXTURENONLOCALVIDMEM = 0x00001000;

inline constexpr DWORD D3DPMISCCAPS_MASKPLANES = 0x00000001;
inline constexpr DWORD D3DPMISCCAPS_MASKZ = 0x00000002;
inline constexpr DWORD D3DPMISCCAPS_LINEPATTERNREP = 0x00000004;
inline constexpr DWORD D3DPMISCCAPS_CONFORMANT = 0x00000008;
// The cull bits follow the D3DCULL values: the bit is 0x10 shifted left by the mode less one. CCW,
// mode 3, gives 0x40.
inline constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x00000010;
inline constexpr DWORD D3DPMISCCAPS_CULLCW = 0x00000020;
inline constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x00000040;

inline constexpr DWORD D3DPRASTERCAPS_DITHER = 0x00000001;
inline constexpr DWORD D3DPRASTERCAPS_ROP2 = 0x00000002;
inline constexpr DWORD D3DPRASTERCAPS_XOR = 0x00000004;
inline constexpr DWORD D3DPRASTERCAPS_PAT = 0x00000008;
inline constexpr DWORD D3DPRASTERCAPS_ZTEST = 0x00000010;
inline constexpr DWORD D3DPRASTERCAPS_SUBPIXEL = 0x00000020;
inline constexpr DWORD D3DPRASTERCAPS_SUBPIXELX = 0x00000040;
inline constexpr DWORD D3DPRASTERCAPS_FOGVERTEX = 0x00000080;
inline constexpr DWORD D3DPRASTERCAPS_FOGTABLE = 0x00000100;
inline constexpr DWORD D3DPRASTERCAPS_STIPPLE = 0x00000200;

// Matches the D3DCMP values: function n has the bit 1 << (n - 1). LESSEQUAL is 4, so its bit is
// 0x8. Testing the mask with the function number itself would check the wrong bits.
inline constexpr DWORD D3DPCMPCAPS_NEVER = 0x00000001;
inline constexpr DWORD D3DPCMPCAPS_LESS = 0x00000002;
inline constexpr DWORD D3DPCMPCAPS_EQUAL = 0x00000004;
inline constexpr DWORD D3DPCMPCAPS_LESSEQUAL = 0x00000008;
inline constexpr DWORD D3DPCMPCAPS_GREATER = 0x00000010;
inline constexpr DWORD D3DPCMPCAPS_NOTEQUAL = 0x00000020;
inline constexpr DWORD D3DPCMPCAPS_GREATEREQUAL = 0x00000040;
inline constexpr DWORD D3DPCMPCAPS_ALWAYS = 0x00000080;

// Uses the same step as the comparisons: blend factor n has the bit 1 << (n - 1), so SRCALPHA, 5,
// is 0x10. More factors have a bit here than have a D3DBLEND name further down.
inline constexpr DWORD D3DPBLENDCAPS_ZERO = 0x00000001;
inline constexpr DWORD D3DPBLENDCAPS_ONE = 0x00000002;
inline constexpr DWORD D3DPBLENDCAPS_SRCCOLOR = 0x00000004;
inline constexpr DWORD D3DPBLENDCAPS_INVSRCCOLOR = 0x00000008;
inline constexpr DWORD D3DPBLENDCAPS_SRCALPHA = 0x00000010;
inline constexpr DWORD D3DPBLENDCAPS_INVSRCALPHA = 0x00000020;
inline constexpr DWORD D3DPBLENDCAPS_DESTALPHA = 0x00000040;
inline constexpr DWORD D3DPBLENDCAPS_INVDESTALPHA = 0x00000080;
inline constexpr DWORD D3DPBLENDCAPS_DESTCOLOR = 0x00000100;
inline constexpr DWORD D3DPBLENDCAPS_INVDESTCOLOR = 0x00000200;
inline constexpr DWORD D3DPBLENDCAPS_SRCALPHASAT = 0x00000400;
inline constexpr DWORD D3DPBLENDCAPS_BOTHSRCALPHA = 0x00000800;
inline constexpr DWORD D3DPBLENDCAPS_BOTHINVSRCALPHA = 0x00001000;

// Flat and Gouraud shading, and the mono and RGB colour models, are reported separately. A device
// that can do one pairing says nothing by it about the others.
inline constexpr DWORD D3DPSHADECAPS_COLORFLATMONO = 0x00000001;
inline constexpr DWORD D3DPSHADECAPS_COLORFLATRGB = 0x00000002;
inline constexpr DWORD D3DPSHADECAPS_COLORGOURAUDMONO = 0x00000004;
inline constexpr DWORD D3DPSHADECAPS_COLORGOURAUDRGB = 0x00000008;
inline constexpr DWORD D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x00000200;
inline constexpr DWORD D3DPSHADECAPS_ALPHAFLATBLEND = 0x00001000;
inline constexpr DWORD D3DPSHADECAPS_ALPHAFLATSTIPPLED = 0x00002000;
inline constexpr DWORD D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x00004000;
inline constexpr DWORD D3DPSHADECAPS_ALPHAGOURAUDSTIPPLED = 0x00008000;
inline constexpr DWORD D3DPSHADECAPS_FOGFLAT = 0x00040000;
inline constexpr DWORD D3DPSHADECAPS_FOGGOURAUD = 0x00080000;
inline constexpr DWORD D3DPSHADECAPS_FOGPHONG = 0x00100000;

inline constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001;
// A restriction and not an ability: when set, the sides of a texture must be powers of two.
// SQUAREONLY is of the same kind, so a 64x32 texture meets this one and fails that one.
inline constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002;
inline constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
inline constexpr DWORD D3DPTEXTURECAPS_TRANSPARENCY = 0x00000008;
inline constexpr DWORD D3DPTEXTURECAPS_BORDER = 0x00000010;
inline constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x00000020;

inline constexpr DWORD D3DPTFILTERCAPS_NEAREST = 0x00000001;
inline constexpr DWORD D3DPTFILTERCAPS_LINEAR = 0x00000002;

// Bit n - 1 stands for D3DTBLEND value n. DECALALPHA is 3 as a value but 0x4 as a capability.
inline constexpr DWORD D3DPTBLENDCAPS_DECAL = 0x00000001;
inline constexpr DWORD D3DPTBLENDCAPS_MODULATE = 0x00000002;
inline constexpr DWORD D3DPTBLENDCAPS_DECALALPHA = 0x00000004;
inline constexpr DWORD D3DPTBLENDCAPS_MODULATEALPHA = 0x00000008;

// The first three follow the D3DTADDRESS values, so CLAMP, 3, is 0x4. INDEPENDENTUV is no mode: it
// says that u and v may use different ones, set through TEXTUREADDRESSU and TEXTUREADDRESSV.
inline constexpr DWORD D3DPTADDRESSCAPS_WRAP = 0x00000001;
inline constexpr DWORD D3DPTADDRESSCAPS_MIRROR = 0x00000002;
inline constexpr DWORD D3DPTADDRESSCAPS_CLAMP = 0x00000004;
inline constexpr DWORD D3DPTADDRESSCAPS_BORDER = 0x00000008;
inline constexpr DWORD D3DPTADDRESSCAPS_INDEPENDENTUV = 0x00000010;

using D3DVALUE = float;
using D3DCOLOR = DWORD;
using D3DTEXTUREHANDLE = DWORD;
using D3DMATERIALHANDLE = DWORD;

struct D3DCOLORVALUE {
    D3DVALUE r, g, b, a;
};

// Starts with dwSize like the descriptions above, but has no flags, so every member counts.
struct D3DMATERIAL {
    DWORD dwSize;
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE specular;
    D3DCOLORVALUE emissive;
    D3DVALUE power;
    D3DTEXTUREHANDLE hTexture;
    DWORD dwRampSize;
};

// Ties a rectangle in pixels to a rectangle in clip space. dvClipY is the upper edge and the
// height runs downwards from it: X -1, Y 1, width 2 and height 2 cover -1 to 1 both ways. With 640
// pixels across, x = 0 falls at (0 + 1) * 640 / 2 = 320 from dwX.
struct D3DVIEWPORT2 {
    DWORD dwSize;
    DWORD dwX;
    DWORD dwY;
    DWORD dwWidth;
    DWORD dwHeight;
    D3DVALUE dvClipX;
    D3DVALUE dvClipY;
    D3DVALUE dvClipWidth;
    D3DVALUE dvClipHeight;
    D3DVALUE dvMinZ;
    D3DVALUE dvMaxZ;
};

// Two corners and not a corner with a size: the width is x2 - x1. Values given as width and height
// have to be added to x1 and y1 first.
struct D3DRECT {
    LONG x1, y1, x2, y2;
};

// Row-major; points are row vectors multiplied on the left.
struct D3DMATRIX {
    // The first digit is the row and the second the column. With row vectors the new x is x*_11 +
    // y*_21 + z*_31 + _41, so it is gathered down a column.
    D3DVALUE _11, _12, _13, _14;
    D3DVALUE _21, _22, _23, _24;
    D3DVALUE _31, _32, _33, _34;
    // The translation lies in this row: a matrix that moves points by (5, 0, 0) has _41 = 5. Code
    // written for column vectors expects it in the last column and needs the matrix transposed.
    D3DVALUE _41, _42, _43, _44;
};

// Lit by the caller, transformed by the device.
struct D3DLVERTEX {
    D3DVALUE x, y, z;
    // Fills the place that rhw has in D3DTLVERTEX. Both vertices therefore take 32 bytes and have
    // the colour at offset 16, specular at 20 and texture coordinates at 24.
    DWORD dwReserved;
    D3DCOLOR color;
    D3DCOLOR specular;
    D3DVALUE tu, tv;
};

// Already in pixels: depth 0..1 and the reciprocal of w.
struct D3DTLVERTEX {
    // rhw is 1/w and not w: a point with w = 4 stores 0.25. Perspective-correct texturing depends
    // on it, so it cannot be left at 0.
    D3DVALUE sx, sy, sz, rhw;
    D3DCOLOR color;
    D3DCOLOR specular;
    D3DVALUE tu, tv;
};

using D3DPRIMITIVETYPE = DWORD;
// The type decides how many shapes a run of vertices makes. Six vertices are two triangles as a
// list but four as a strip or fan; as lines they are three in a list and five in a strip.
inline constexpr D3DPRIMITIVETYPE D3DPT_POINTLIST = 1;
inline constexpr D3DPRIMITIVETYPE D3DPT_LINELIST = 2;
inline constexpr D3DPRIMITIVETYPE D3DPT_LINESTRIP = 3;
inline constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLELIST = 4;
inline constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLESTRIP = 5;
inline constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLEFAN = 6;

using D3DVERTEXTYPE = DWORD;
inline constexpr D3DVERTEXTYPE D3DVT_VERTEX = 1;
// Tells the device how to read an untyped vertex array: as D3DLVERTEX for this value and as
// D3DTLVERTEX for the next. The two have equal sizes, so a wrong choice still steps correctly
// through the array and shows up only as misplaced geometry.
inline constexpr D3DVERTEXTYPE D3DVT_LVERTEX = 2;
inline constexpr D3DVERTEXTYPE D3DVT_TLVERTEX = 3;

inline constexpr DWORD D3DDP_WAIT = 0x00000001;
inline constexpr DWORD D3DDP_OUTOFORDER = 0x00000002;
// A promise by the caller that nothing reaches outside the viewport, not a request to draw there.
inline constexpr DWORD D3DDP_DONOTCLIP = 0x00000004;
inline constexpr DWORD D3DDP_DONOTUPDATEEXTENTS = 0x00000008;

using D3DTRANSFORMSTATETYPE = DWORD;
// Points pass through world, view and projection in this order. For row vectors the combined
// matrix is world * view * projection, and multiplying the other way round gives a different
// result.
inline constexpr D3DTRANSFORMSTATETYPE D3DTRANSFORMSTATE_WORLD = 1;
inline constexpr D3DTRANSFORMSTATETYPE D3DTRANSFORMSTATE_VIEW = 2;
inline constexpr D3DTRANSFORMSTATETYPE D3DTRANSFORMSTATE_PROJECTION = 3;

// Separate bits, so 3 clears both colour and depth.
inline constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;

using D3DRENDERSTATETYPE = DWORD;
// These are numbers of states and not bits, so each is set by a call of its own with a DWORD
// value. Here that value is a texture handle, and 0 means no texture.
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_TEXTUREHANDLE = 1;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_ANTIALIAS = 2;
// Sets the mode for both directions at once; TEXTUREADDRESSU and TEXTUREADDRESSV, 44 and 45, set
// one each.
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_TEXTUREADDRESS = 3;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_WRAPU = 5;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_WRAPV = 6;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_ZENABLE = 7;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_FILLMODE = 8;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_SHADEMODE = 9;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_LINEPATTERN = 10;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_MONOENABLE = 11;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_ROP2 = 12;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_PLANEMASK = 13;
// Depth writing is separate from ZENABLE, so translucent shapes can be tested against the depth
// buffer without hiding what is drawn behind them later.
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_ZWRITEENABLE = 14;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_ALPHATESTENABLE = 15;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_LASTPIXEL = 16;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_TEXTUREMAG = 17;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_TEXTUREMIN = 18;
// Takes a D3DBLEND value, as does DESTBLEND. SRCALPHA with INVSRCALPHA, 5 and 6, gives source * a
// + destination * (1 - a): at a = 0.25 a quarter of the new colour and three quarters of the old.
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_SRCBLEND = 19;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_DESTBLEND = 20;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_TEXTUREMAPBLEND = 21;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_CULLMODE = 22;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_ZFUNC = 23;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_ALPHAREF = 24;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_ALPHAFUNC = 25;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_DITHERENABLE = 26;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_ALPHABLENDENABLE = 27;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_FOGENABLE = 28;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_SPECULARENABLE = 29;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_ZVISIBLE = 30;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_SUBPIXEL = 31;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_SUBPIXELX = 32;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_STIPPLEDALPHA = 33;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_FOGCOLOR = 34;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_FOGTABLEMODE = 35;
// The value is a float whose bits are passed unchanged in the DWORD: 1.0 is 0x3F800000. Converting
// the number to an integer instead would pass 1, a float very close to 0. FOGTABLEEND,
// FOGTABLEDENSITY and MIPMAPLODBIAS are passed the same way.
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_FOGTABLESTART = 36;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_FOGTABLEEND = 37;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_FOGTABLEDENSITY = 38;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_STIPPLEENABLE = 39;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_EDGEANTIALIAS = 40;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_COLORKEYENABLE = 41;
// The number 42 is skipped, so a loop or a table over the states must not assume an unbroken run.
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_BORDERCOLOR = 43;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_TEXTUREADDRESSU = 44;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_TEXTUREADDRESSV = 45;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_MIPMAPLODBIAS = 46;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_ZBIAS = 47;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_RANGEFOGENABLE = 48;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_ANISOTROPY = 49;
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_FLUSHBATCH = 50;
// The first of 32 consecutive states, one for each row of the pattern: row n is 64 + n, up to 95.
inline constexpr D3DRENDERSTATETYPE D3DRENDERSTATE_STIPPLEPATTERN00 = 64;

inline constexpr DWORD D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2;
// Numbered choices and not bits. SOLID is 3, which equals POINT | WIREFRAME, so a test with &
// would take it for either; compare with == instead.
inline constexpr DWORD D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3;
// The value names the winding that is dropped and not the one that is kept.
inline constexpr DWORD D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3;
// Less one, the number is itself a small mask with 1 for less, 2 for equal and 4 for greater.
// LESSEQUAL is 4, and 3 is less or equal; NOTEQUAL is 6, and 5 is less or greater.
inline constexpr DWORD D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3, D3DCMP_LESSEQUAL = 4,
                       D3DCMP_GREATER = 5, D3DCMP_NOTEQUAL = 6, D3DCMP_GREATEREQUAL = 7, D3DCMP_ALWAYS = 8;
// Values for SRCBLEND and DESTBLEND. ONE with ZERO, 2 and 1, replaces the old colour, and ONE with
// ONE adds the two.
inline constexpr DWORD D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3, D3DBLEND_INVSRCCOLOR = 4,
                       D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6;
inline constexpr DWORD D3DTBLEND_DECAL = 1, D3DTBLEND_MODULATE = 2, D3DTBLEND_DECALALPHA = 3,
                       D3DTBLEND_MODULATEALPHA = 4;
// Outside 0 to 1 the modes part ways: a coordinate of 1.25 reads at 0.25 with WRAP, at 0.75 with
// MIRROR and at the edge with CLAMP.
inline constexpr DWORD D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3;
inline constexpr DWORD D3DFILTER_NEAREST = 1, D3DFILTER_LINEAR = 2;
// Starts at 0 where the other choices start at 1, so a zeroed state means no fog. LINEAR works
// from start and end: with 10 and 50, a point at 20 keeps (50 - 20) / (50 - 10) = 0.75 of its own
// colour. The two exponential modes use the density instead.
inline constexpr DWORD D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3;

using LPD3DENUMDEVICESCALLBACK = HRESULT (*)(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware,
                                             D3DDEVICEDESC* software, LPVOID context);
using LPD3DENUMTEXTUREFORMATSCALLBACK = HRESULT (*)(DDSURFACEDESC* format, LPVOID context);
