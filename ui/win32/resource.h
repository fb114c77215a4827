#pragma once

// Identifiers shared by the resource script and the program.

#define IDC_CERCA_PRIMI 101
#define IDC_LISTA_PRIMI 102
#define IDC_LABEL1 103

// The kinds of object in the form resource TFORM1.
#define FORM_WINDOW 0
#define FORM_BUTTON 1
#define FORM_LISTBOX 2
#define FORM_LABEL 3
