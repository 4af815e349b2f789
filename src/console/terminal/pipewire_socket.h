#pragma once
// Whether a PipeWire server's socket is there, where its clients look for it
// (PIPEWIRE_RUNTIME_DIR or XDG_RUNTIME_DIR, and PIPEWIRE_REMOTE). Looking costs nothing, where
// loading a PipeWire or libpulse client only to find no server costs memory.

bool PipeWireSocketExists();
