// OMDESK's modem layer: the serial port, the AT command engine, modem
// initialisation and dialling, the fax session state, Class 1 start-up and
// Class 2 set-up, and what the layer takes from the layers above.
#pragma once

#include "cmhooks.h"
#include "cmport.h"
#include "cmatcmd.h"
#include "cmsession.h"
#include "cmmodem.h"
#include "c1init.h"
#include "c2setup.h"
