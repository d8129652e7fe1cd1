function initialize() {
  count = 0;
}
function set_fraction(value, timestamp) {
  count = count + 1;
  value_changed = value * 2;
}
