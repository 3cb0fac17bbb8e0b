// KOVUNINS holds resources only; its table registers itself when loaded.
namespace kovunins_anchor {
int present = 1;
}
