// Turns the box of script.wrl red as the world starts.
function initialize() {
  colour = new SFColor(1, 0, 0);
}
