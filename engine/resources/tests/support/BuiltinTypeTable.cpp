/*
 * Holds the expected interface of each built-in node type as compact text and turns it into items
 * that tests can compare with the parsed prototype declarations. A row gives the type name, the
 * URN fragment of its factory and one string of "class type name" entries separated by semicolons.
 * builtinTypes exposes the rows as they stand, and interfaceOf splits the string of one row on
 * request, so nothing is parsed until a test asks for it. The order of the entries within a string
 * matters, because the interface test compares them with the declaration position by position. The
 * order of the rows does not, as that test looks declarations up by name.
 */
#include "support/BuiltinTypeTable.h"

#include <iterator>
#include <sstream>
#include <string>

namespace resourcestest {

namespace {

// Every built-in node type with its interface, as the player documents them.
const BuiltinType kBuiltinTypes[] = {
    {"TwoDInputSensor", "Zp2DInputSensor",
     "exposedField MFString tag; eventOut SFBool isActive; eventOut SFNode event; "
     "eventOut SFVec2f position; eventOut MFInt32 buttons; eventOut SFVec2f extent"},
    {"SixDInputSensor", "Zp6DInputSensor",
     "exposedField MFString tag; eventOut SFBool isActive; eventOut SFNode event; "
     "eventOut SFVec3f position; eventOut SFVec3f orientation; eventOut SFInt32 buttons; "
     "eventOut SFInt32 whichButton; eventOut SFBool button1; eventOut SFBool button2; "
     "eventOut SFBool button3; eventOut SFBool button4; eventOut SFBool button5; "
     "eventOut SFBool button6; eventOut SFBool button7; eventOut SFBool button8; "
     "eventOut SFBool button9; eventOut SFBool button10"},
    {"Anchor", "ZpAnchor",
     "eventIn MFNode addChildren; eventIn MFNode removeChildren; "
     "exposedField MFNode children; field SFVec3f bboxCenter; field SFVec3f bboxSize; "
     "exposedField SFString description; exposedField MFString parameter; "
     "exposedField MFString url"},
    {"Appearance", "ZpAppearance",
     "exposedField SFNode material; exposedField SFNode texture; "
     "exposedField SFNode textureTransform"},
    {"AudioClip", "ZpAudioClip",
     "exposedField SFString description; exposedField SFBool loop; "
     "exposedField SFFloat pitch; exposedField SFTime startTime; "
     "exposedField SFTime stopTime; exposedField MFString url; "
     "eventOut SFTime duration_changed; eventOut SFBool isActive"},
    {"AvatarLocus", "ZpAvatarLocus",
     "eventIn SFBool set_bind; eventOut SFBool isBound; exposedField SFVec3f position; "
     "exposedField SFRotation orientation"},
    {"Background", "ZpBackground",
     "eventIn SFBool set_bind; eventOut SFBool isBound; exposedField MFFloat groundAngle; "
     "exposedField MFColor groundColor; exposedField MFString backUrl; "
     "exposedField MFString bottomUrl; exposedField MFString frontUrl; "
     "exposedField MFString leftUrl; exposedField MFString rightUrl; "
     "exposedField MFString topUrl; exposedField MFFloat skyAngle; "
     "exposedField MFColor skyColor"},
    {"Background2D", "ZpBackground2D",
     "eventIn SFBool set_bind; exposedField SFColor backColor; exposedField MFString url; "
     "eventOut SFBool isBound"},
    {"Billboard", "ZpBillboard",
     "eventIn MFNode addChildren; eventIn MFNode removeChildren; "
     "exposedField MFNode children; field SFVec3f bboxCenter; field SFVec3f bboxSize; "
     "exposedField SFVec3f axisOfRotation"},
    {"Box", "ZpBox",
     "field SFVec3f size"},
    {"CameraLocus", "ZpCameraLocus",
     "eventIn SFBool set_bind; eventOut SFBool isBound; exposedField SFVec3f position; "
     "exposedField SFRotation orientation; exposedField SFFloat fieldOfView"},
    {"Circle", "ZpCircle",
     "field SFFloat radius"},
    {"Collision", "ZpCollision",
     "eventIn MFNode addChildren; eventIn MFNode removeChildren; "
     "exposedField MFNode children; field SFVec3f bboxCenter; field SFVec3f bboxSize; "
     "exposedField SFBool collide; field SFNode proxy; eventOut SFTime collideTime"},
    {"Color", "ZpColor",
     "exposedField MFColor color"},
    {"ColorInterpolator", "ZpColorInterpolator",
     "eventIn SFFloat set_fraction; exposedField MFFloat key; "
     "exposedField MFColor keyValue; eventOut SFColor value_changed"},
    {"Cone", "ZpCone",
     "field SFFloat bottomRadius; field SFFloat height; field SFBool side; "
     "field SFBool bottom"},
    {"Coordinate", "ZpCoordinate",
     "exposedField MFVec3f point"},
    {"Coordinate2D", "ZpCoordinate2D",
     "exposedField MFVec2f point"},
    {"CoordinateInterpolator", "ZpCoordinateInterpolator",
     "eventIn SFFloat set_fraction; exposedField MFFloat key; "
     "exposedField MFVec3f keyValue; eventOut MFVec3f value_changed"},
    {"CoordinateInterpolator2D", "ZpCoordinateInterpolator2D",
     "eventIn SFFloat set_fraction; exposedField MFFloat key; "
     "exposedField MFVec2f keyValue; eventOut MFVec2f value_changed"},
    {"CurveInterpolator", "ZpCurveInterpolator",
     "eventIn SFFloat set_fraction; exposedField MFFloat key; "
     "exposedField MFVec3f keyValue; exposedField MFVec3f tangentValue; "
     "eventOut SFVec3f value_changed"},
    {"CurveInterpolator2D", "ZpCurveInterpolator2D",
     "eventIn SFFloat set_fraction; exposedField MFFloat key; "
     "exposedField MFVec2f keyValue; exposedField MFVec2f tangentValue; "
     "eventOut SFVec2f value_changed"},
    {"Cylinder", "ZpCylinder",
     "field SFBool bottom; field SFFloat height; field SFFloat radius; field SFBool side; "
     "field SFBool top"},
    {"CylinderSensor", "ZpCylinderSensor",
     "exposedField SFBool enabled; eventOut SFBool isActive; "
     "exposedField SFBool autoOffset; exposedField SFFloat diskAngle; "
     "exposedField SFFloat maxAngle; exposedField SFFloat minAngle; "
     "exposedField SFFloat offset; eventOut SFRotation rotation_changed; "
     "eventOut SFVec3f trackPoint_changed"},
    {"DirectionalLight", "ZpDirectionalLight",
     "exposedField SFFloat ambientIntensity; exposedField SFColor color; "
     "exposedField SFFloat intensity; exposedField SFBool on; exposedField SFVec3f direction"},
    {"ElevationGrid", "ZpElevationGrid",
     "eventIn MFFloat set_height; exposedField SFNode color; exposedField SFNode normal; "
     "exposedField SFNode texCoord; field MFFloat height; field SFBool ccw; "
     "field SFBool colorPerVertex; field SFFloat creaseAngle; field SFBool normalPerVertex; "
     "field SFBool solid; field SFInt32 xDimension; field SFFloat xSpacing; "
     "field SFInt32 zDimension; field SFFloat zSpacing"},
    {"Extrusion", "ZpExtrusion",
     "eventIn MFVec2f set_crossSection; eventIn MFRotation set_orientation; "
     "eventIn MFVec2f set_scale; eventIn MFVec3f set_spine; field SFBool beginCap; "
     "field SFBool ccw; field SFBool convex; field SFFloat creaseAngle; "
     "field MFVec2f crossSection; field SFBool endCap; field MFRotation orientation; "
     "field MFVec2f scale; field SFBool solid; field MFVec3f spine"},
    {"Fog", "ZpFog",
     "eventIn SFBool set_bind; eventOut SFBool isBound; exposedField SFColor color; "
     "exposedField SFString fogType; exposedField SFFloat visibilityRange"},
    {"FontStyle", "ZpFontStyle",
     "field MFString family; field SFBool horizontal; field MFString justify; "
     "field SFString language; field SFBool leftToRight; field SFFloat size; "
     "field SFFloat spacing; field SFString style; field SFBool topToBottom"},
    {"FrontToBackGroup", "ZpFrontToBackGroup",
     "eventIn SFBool set_bind; eventOut SFBool isBound; field MFNode children"},
    {"Group", "ZpGroup",
     "eventIn MFNode addChildren; eventIn MFNode removeChildren; "
     "exposedField MFNode children; field SFVec3f bboxCenter; field SFVec3f bboxSize"},
    {"ImageTexture", "ZpImageTexture",
     "field SFBool repeatS; field SFBool repeatT; exposedField MFString url"},
    {"IndexedFaceSet", "ZpIndexedFaceSet",
     "eventIn MFInt32 set_colorIndex; eventIn MFInt32 set_coordIndex; "
     "eventIn MFInt32 set_normalIndex; eventIn MFInt32 set_texCoordIndex; "
     "exposedField SFNode color; exposedField SFNode coord; exposedField SFNode normal; "
     "exposedField SFNode texCoord; field SFBool ccw; field MFInt32 colorIndex; "
     "field SFBool colorPerVertex; field SFBool convex; field MFInt32 coordIndex; "
     "field SFFloat creaseAngle; field MFInt32 normalIndex; field SFBool normalPerVertex; "
     "field SFBool solid; field MFInt32 texCoordIndex"},
    {"IndexedFaceSet2D", "ZpIndexedFaceSet2D",
     "eventIn MFInt32 set_colorIndex; eventIn MFInt32 set_coordIndex; "
     "eventIn MFInt32 set_texCoordIndex; exposedField SFNode color; "
     "exposedField SFNode coord; exposedField SFNode texCoord; field MFInt32 colorIndex; "
     "field SFBool colorPerVertex; field SFBool convex; field MFInt32 coordIndex; "
     "field MFInt32 texCoordIndex"},
    {"IndexedLineSet", "ZpIndexedLineSet",
     "eventIn MFInt32 set_colorIndex; eventIn MFInt32 set_coordIndex; "
     "exposedField SFNode color; exposedField SFNode coord; field MFInt32 colorIndex; "
     "field SFBool colorPerVertex; field MFInt32 coordIndex"},
    {"Inline", "ZpInline",
     "exposedField MFString url; field SFVec3f bboxCenter; field SFVec3f bboxSize"},
    {"KeyboardInputSensor", "ZpKeyboardInputSensor",
     "exposedField MFString tag; eventOut SFBool isActive; eventOut SFNode event; "
     "eventOut SFInt32 key; eventOut SFBool pressed; eventOut MFInt32 modifiers"},
    {"LOD", "ZpLOD",
     "exposedField MFNode level; field SFVec3f center; field MFFloat range"},
    {"Layer2D", "ZpLayer2D",
     "eventIn MFNode addChildren; eventIn MFNode removeChildren; "
     "exposedField MFNode children; field SFVec3f bboxCenter; field SFVec3f bboxSize; "
     "exposedField SFVec2f size; exposedField SFNode background; "
     "exposedField SFNode viewport"},
    {"Layer3D", "ZpLayer3D",
     "eventIn MFNode addChildren; eventIn MFNode removeChildren; "
     "exposedField MFNode children; field SFVec3f bboxCenter; field SFVec3f bboxSize; "
     "exposedField SFVec2f size; exposedField SFNode background; exposedField SFNode fog; "
     "exposedField SFNode navigationInfo; exposedField SFNode viewpoint"},
    {"Material", "ZpMaterial",
     "exposedField SFFloat ambientIntensity; exposedField SFColor diffuseColor; "
     "exposedField SFColor emissiveColor; exposedField SFFloat shininess; "
     "exposedField SFColor specularColor; exposedField SFFloat transparency"},
    {"Material2D", "ZpMaterial2D",
     "exposedField SFColor emissiveColor; exposedField SFBool filled; "
     "exposedField SFNode lineProps; exposedField SFFloat transparency"},
    {"MovieTexture", "ZpMovieTexture",
     "field SFBool repeatS; field SFBool repeatT; exposedField SFBool loop; "
     "exposedField SFFloat speed; exposedField SFTime startTime; "
     "exposedField SFTime stopTime; exposedField MFString url; "
     "eventOut SFTime duration_changed; eventOut SFBool isActive"},
    {"NavigationInfo", "ZpNavigationInfo",
     "eventIn SFBool set_bind; eventOut SFBool isBound; exposedField MFFloat avatarSize; "
     "exposedField SFBool headlight; exposedField SFFloat speed; "
     "exposedField MFString type; exposedField SFFloat visibilityLimit"},
    {"Normal", "ZpNormal",
     "exposedField MFVec3f vector"},
    {"NormalInterpolator", "ZpNormalInterpolator",
     "eventIn SFFloat set_fraction; exposedField MFFloat key; "
     "exposedField MFVec3f keyValue; eventOut MFVec3f value_changed"},
    {"OrderedGroup", "ZpOrderedGroup",
     "eventIn MFNode addChildren; eventIn MFNode removeChildren; "
     "exposedField MFNode children; field SFVec3f bboxCenter; field SFVec3f bboxSize; "
     "exposedField MFFloat order"},
    {"OrientationInterpolator", "ZpOrientationInterpolator",
     "eventIn SFFloat set_fraction; exposedField MFFloat key; "
     "exposedField MFRotation keyValue; eventOut SFRotation value_changed"},
    {"PixelTexture", "ZpPixelTexture",
     "field SFBool repeatS; field SFBool repeatT; exposedField SFImage image"},
    {"PlaneSensor", "ZpPlaneSensor",
     "exposedField SFBool enabled; eventOut SFBool isActive; "
     "exposedField SFBool autoOffset; exposedField SFVec2f maxPosition; "
     "exposedField SFVec2f minPosition; exposedField SFVec3f offset; "
     "eventOut SFVec3f trackPoint_changed; eventOut SFVec3f translation_changed"},
    {"PointLight", "ZpPointLight",
     "exposedField SFFloat ambientIntensity; exposedField SFColor color; "
     "exposedField SFFloat intensity; exposedField SFBool on; "
     "exposedField SFVec3f attenuation; exposedField SFVec3f location; "
     "exposedField SFFloat radius"},
    {"PointSet", "ZpPointSet",
     "exposedField SFNode color; exposedField SFNode coord"},
    {"PositionInterpolator", "ZpPositionInterpolator",
     "eventIn SFFloat set_fraction; exposedField MFFloat key; "
     "exposedField MFVec3f keyValue; eventOut SFVec3f value_changed"},
    {"PositionInterpolator2D", "ZpPositionInterpolator2D",
     "eventIn SFFloat set_fraction; exposedField MFFloat key; "
     "exposedField MFVec2f keyValue; eventOut SFVec2f value_changed"},
    {"ProximitySensor", "ZpProximitySensor",
     "exposedField SFVec3f center; exposedField SFVec3f size; exposedField SFBool enabled; "
     "eventOut SFBool isActive; eventOut SFVec3f position_changed; "
     "eventOut SFRotation orientation_changed; eventOut SFTime enterTime; "
     "eventOut SFTime exitTime"},
    {"Rectangle", "ZpRectangle",
     "exposedField SFVec2f size"},
    {"ScalarCurveInterpolator", "ZpScalarCurveInterpolator",
     "eventIn SFFloat set_fraction; exposedField MFFloat key; "
     "exposedField MFFloat keyValue; exposedField MFFloat tangentValue; "
     "eventOut SFFloat value_changed"},
    {"ScalarInterpolator", "ZpScalarInterpolator",
     "eventIn SFFloat set_fraction; exposedField MFFloat key; "
     "exposedField MFFloat keyValue; eventOut SFFloat value_changed"},
    {"Script", "ZpScript",
     "exposedField MFString url; field SFBool directOutput; field SFBool mustEvaluate"},
    {"Shape", "ZpShape",
     "exposedField SFNode appearance; exposedField SFNode geometry"},
    {"Sound", "ZpSound",
     "exposedField SFVec3f direction; exposedField SFFloat intensity; "
     "exposedField SFVec3f location; exposedField SFFloat maxBack; "
     "exposedField SFFloat maxFront; exposedField SFFloat minBack; "
     "exposedField SFFloat minFront; exposedField SFFloat priority; "
     "exposedField SFNode source; field SFBool spatialize"},
    {"Sphere", "ZpSphere",
     "field SFFloat radius"},
    {"SphereSensor", "ZpSphereSensor",
     "exposedField SFBool enabled; eventOut SFBool isActive; "
     "exposedField SFBool autoOffset; exposedField SFRotation offset; "
     "eventOut SFRotation rotation_changed; eventOut SFVec3f trackPoint_changed"},
    {"SpotLight", "ZpSpotLight",
     "exposedField SFFloat ambientIntensity; exposedField SFColor color; "
     "exposedField SFFloat intensity; exposedField SFBool on; "
     "exposedField SFVec3f attenuation; exposedField SFVec3f location; "
     "exposedField SFFloat radius; exposedField SFFloat beamWidth; "
     "exposedField SFFloat cutOffAngle; exposedField SFVec3f direction"},
    {"Switch", "ZpSwitch",
     "exposedField MFNode choice; exposedField SFInt32 whichChoice"},
    {"Text", "ZpText",
     "exposedField MFString string; exposedField SFNode fontStyle; "
     "exposedField MFFloat length; exposedField SFFloat maxExtent"},
    {"TextureCoordinate", "ZpTextureCoordinate",
     "exposedField MFVec2f point"},
    {"TextureTransform", "ZpTextureTransform",
     "exposedField SFVec2f center; exposedField SFFloat rotation; "
     "exposedField SFVec2f scale; exposedField SFVec2f translation"},
    {"TimeSensor", "ZpTimeSensor",
     "exposedField SFTime cycleInterval; exposedField SFBool enabled; "
     "exposedField SFBool loop; exposedField SFTime startTime; "
     "exposedField SFTime stopTime; eventOut SFTime cycleTime; "
     "eventOut SFFloat fraction_changed; eventOut SFBool isActive; eventOut SFTime time"},
    {"TouchSensor", "ZpTouchSensor",
     "exposedField SFBool enabled; eventOut SFBool isActive; "
     "eventOut SFVec3f hitNormal_changed; eventOut SFVec3f hitPoint_changed; "
     "eventOut SFVec2f hitTexCoord_changed; eventOut SFBool isOver; "
     "eventOut SFTime touchTime"},
    {"Transform", "ZpTransform",
     "eventIn MFNode addChildren; eventIn MFNode removeChildren; "
     "exposedField MFNode children; field SFVec3f bboxCenter; field SFVec3f bboxSize; "
     "exposedField SFVec3f center; exposedField SFRotation rotation; "
     "exposedField SFVec3f scale; exposedField SFRotation scaleOrientation; "
     "exposedField SFVec3f translation"},
    {"Transform2D", "ZpTransform2D",
     "eventIn MFNode addChildren; eventIn MFNode removeChildren; "
     "exposedField MFNode children; field SFVec3f bboxCenter; field SFVec3f bboxSize; "
     "exposedField SFVec2f center; exposedField SFFloat rotationAngle; "
     "exposedField SFVec2f scale; exposedField SFFloat scaleOrientation; "
     "exposedField SFVec2f translation"},
    {"UserNavigator", "ZpUserNavigator",
     "eventIn SFVec2f mousePosition; eventIn MFInt32 mouseButtons; "
     "eventIn SFVec2f mouseExtent; eventIn SFInt32 keyboardKey; eventIn SFBool keyPressed; "
     "eventIn MFInt32 keyboardModifiers; eventIn SFVec3f joystickPosition; "
     "eventIn SFVec3f joystickOrientation; eventIn SFInt32 joystickButtons"},
    {"Viewpoint", "ZpViewpoint",
     "eventIn SFBool set_bind; eventOut SFBool isBound; exposedField SFFloat fieldOfView; "
     "exposedField SFBool jump; exposedField SFRotation orientation; "
     "exposedField SFVec3f position; field SFString description; eventOut SFTime bindTime"},
    {"VisibilitySensor", "ZpVisibilitySensor",
     "exposedField SFVec3f center; exposedField SFBool enabled; exposedField SFVec3f size; "
     "eventOut SFTime enterTime; eventOut SFTime exitTime; eventOut SFBool isActive"},
    {"WorldInfo", "ZpWorldInfo",
     "field MFString info; field SFString title"},
};
// The interface test loops over this table and not over the declarations, so a row lost from here
// would simply go unchecked; the fixed count turns that into a build error. It counts rows only
// and does not notice a name listed twice. The same 76 stands in the tests of the prototype text
// and of the test worlds. A new type therefore needs a row here, a declaration in the text, a
// place in at least one good world and the new count in each of those spots.
static_assert(std::size(kBuiltinTypes) == 76);

}  // namespace

// The span refers straight to the constant table, which has static storage, so it stays valid for
// the whole run and callers may keep it or references to its rows. The fragment of a row is
// spelled out and not derived from the name: for most types it is "Zp" plus the name, as in Box
// and ZpBox, but TwoDInputSensor and SixDInputSensor have Zp2DInputSensor and Zp6DInputSensor, so
// code that built it from the name would get those two wrong.
std::span<BuiltinType const> builtinTypes() { return kBuiltinTypes; }

// Works in two passes: the outer stream cuts the string at semicolons, the inner one cuts each
// piece at white space. For Circle, "field SFFloat radius" has no semicolon and gives one item;
// for PointSet, "exposedField SFNode color; exposedField SFNode coord" gives two. Nothing is
// validated here. A misspelled class or type is passed on as written and shows up as a mismatch
// when the test compares it with the declaration.
std::vector<InterfaceItem> interfaceOf(BuiltinType const& type)
{
  // Built afresh on each call and returned by value, so a caller owns its list and may change it
  // without touching the table or the result of another call.
  std::vector<InterfaceItem> items;
  // The compiler joins the adjacent literals of a row into one string before this runs, so the
  // line breaks in the table have no effect on the split. What does matter is the "; " at the end
  // of each literal but the last: it is the only thing that separates the last entry of one source
  // line from the first entry of the next.
  std::istringstream in(type.interface);
  // getline drops the semicolon and also returns the last piece, which ends at the end of the
  // string instead. An empty string gives no items, and a semicolon as the very last character
  // adds none, because nothing is left to read after it. A space after that last semicolon would
  // count as one more piece and produce an item without any words, which makes the list one longer
  // than the declaration. That is why the rows end without a separator.
  for (std::string item; std::getline(in, item, ';');) {
    // A new stream for each piece keeps the reading of words inside that piece. Reading words from
    // the outer stream instead would leave semicolons attached to the names, as in "material;",
    // and an entry with a word too few would take its missing word from the next entry.
    std::istringstream words(item);
    // Declared inside the loop so that no word of the previous entry can remain in an item whose
    // own entry is too short. Only the class, type and name are filled in below. The line numbers
    // that items read from the prototype text carry have no meaning for items made here, so
    // comparisons must stay with those three.
    InterfaceItem parsed;
    // Extraction skips leading white space, so the blank that follows each semicolon does not end
    // up in the class. The second entry of Appearance arrives as " exposedField SFNode texture"
    // and yields "exposedField", "SFNode" and "texture". Words after the third are ignored without
    // an error. If a semicolon is forgotten between two entries, the first three words become one
    // item and the second entry vanishes; the test then sees a list that is one shorter than the
    // declaration and fails on the size.
    words >> parsed.fieldClass >> parsed.fieldType >> parsed.name;
    // Appended in the order of the text, which is the order the interface test expects in the
    // declaration. Entries are not sorted or checked for repeats, so moving an entry within a row
    // changes what the test demands.
    items.push_back(parsed);
  }
  // The length equals the number of pieces found: 1 for Box, 3 for Appearance, 4 for Text. The
  // interface test checks this length first and only then indexes both lists together.
  return items;
}

}  // namespace resourcestest
