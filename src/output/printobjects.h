// Printing the definitions of the objects selected in a connection window's object list.
#pragma once

class TfrmObject;

// Records the DDL of each selected object on pages of its own, titled schema.name and
// numbered from 1; the index of a primary key or unique constraint is printed with its
// table only. Each printed item is deselected; Esc ends the run with what was recorded.
// Objects their names no longer name (dropped, made anew or moved since they were chosen)
// are not printed and stay selected; one message names them and counts what Esc left out.
void PrintSelectedObjects(TfrmObject &Owner);
