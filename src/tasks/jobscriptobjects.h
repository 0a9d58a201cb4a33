#pragma once

// Gives every root object of `$` made from now on its task list and its
// executive nodes.
void installJobScriptObjects();
