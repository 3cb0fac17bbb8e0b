// Everything of the forms runtime in one include.
#pragma once

#include "app.h"
#include "control.h"
#include "form.h"
#include "kitpanels.h"
#include "mscomm.h"
#include "settings.h"
#include "slider.h"
#include "stdcontrols.h"
