// Stand-in for the registration of the patchable tables at the first mode,
// until it exists: only the card shop and card battle groups are registered,
// each applied on every entry of its game part after the part's data is
// restored; no other table is registered here.
#pragma once

void pcRegisterTables();
