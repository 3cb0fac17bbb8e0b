// The media control interface: this system has no CD drive or other MCI
// device, so every open fails and every other command finds no device.
#include "mm.h"

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params) {
  if (message == MCI_OPEN) return MCIERR_DEVICE_NOT_INSTALLED;
  return MCIERR_INVALID_DEVICE_ID;
}
