// Resource identifiers shared by the resource script and the C++ code. The resource compiler
// cannot read scene/Commands.h, so the command numbers are repeated here as plain #defines;
// CommandCheck.cpp proves at compile time that both lists agree.
#pragma once

#define IDR_MAINMENU 101
#define IDD_FILEOPEN 107
#define IDD_HELP 108
#define IDD_ABOUT 109
#define IDC_FILENAME 1007

#define IDM_OPEN 40001
#define IDM_EXIT 40003
#define IDM_TRANSLATIONX 501
#define IDM_TRANSLATIONY 502
#define IDM_TRANSLATIONZ 40024
#define IDM_ROTATEOBSERVERAZIMUTH 40015
#define IDM_ROTATEOBSERVERELEVATION 40017
#define IDM_ROTATELIGHTAZIMUTH 40018
#define IDM_ROTATELIGHTELEVATION 40019
#define IDM_ZOOM 40020
#define IDM_CONTENTS 40021
#define IDM_ABOUT 40022
#define IDM_RESET 40023
#define IDM_DEMO 40026

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
