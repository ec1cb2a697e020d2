// Whether the compiled store can be reused, and the closing steps that
// bring it up to date at the end of a run.
#pragma once

// Leaves the store files open and the settings and counts set, loaded from
// the store or freshly compiled from grimtok.cfg.
void LoadCompiledStore(bool force);
void FlushStoreFiles();
void WriteStoreChecksums();
