#pragma once
// Hands every page module's pages to the page registry. Called once at
// start-up, before the main frame creates the pages.
void RegisterPageModules();
