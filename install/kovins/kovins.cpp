// KOVINS holds resources only; its table registers itself when loaded.
namespace kovins_anchor {
int present = 1;
}
