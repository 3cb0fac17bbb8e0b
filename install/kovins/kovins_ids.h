// Control ids of setup's dialogs in KOVINS.
#pragma once

#define IDC_INS_COUNTRY 101
#define IDC_INS_VERSION 101
#define IDC_INS_SPACE 102
#define IDC_INS_TARGET 103
#define IDC_INS_USERNAME 101
#define IDC_INS_COMPANY 102
#define IDC_INS_ADDRESS1 103
#define IDC_INS_ADDRESS2 104
#define IDC_INS_DATANUMBER 105
#define IDC_INS_FAXNUMBER 106
#define IDC_INS_PHONENUMBER 107
#define IDC_INS_SELECTION 108
#define IDC_INS_COM1 110
#define IDC_INS_COM2 111
#define IDC_INS_COM3 112
#define IDC_INS_COM4 113
#define IDC_INS_BACK 114
#define IDC_INS_LINE1 101
#define IDC_INS_LINE2 102
#define IDC_INS_METER 103
#define IDC_INS_DISKTEXT 101
#define IDC_INS_ERRNUMBER 101
#define IDC_INS_ERRTEXT 102
#define IDC_INS_START 112
#define IDC_INS_HELP 122
#define IDC_INS_STARTNOTE 130  // the final dialog: why the services do not start with the machine
