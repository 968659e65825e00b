#pragma once

class ZQEntityManager;

// Registers every board-play entity class with the manager. The game's
// registration list calls it before any definition file is read.
void RegisterBoardPrototypes(ZQEntityManager& manager);
