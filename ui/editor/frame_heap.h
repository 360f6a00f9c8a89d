// Keeping the process's heap ready for the renderer's frames.
//
// The software rasteriser (Mesa's llvmpipe, what machines without a GPU
// driver draw with) builds each frame's scene in several megabytes it
// allocates while the frame is submitted and frees once it is rasterised.
// With glibc's initial settings the freed top of the heap is given back to
// the system after every frame and taken again, zero-filled page by page, at
// the next: about nine tenths of a frame's time on the UI thread here.
// glibc lets its heap keep twice as much free memory as the largest
// separately mapped block the process has freed (its dynamic threshold, as
// in any process that frees a large buffer), so one allocation of 16 MB,
// freed at once, keeps up to 32 MB for the frames. A host that fixed its
// allocator's thresholds itself keeps them: glibc then adjusts nothing.
#pragma once

// Once per process; cheap after the first call.
void keepHeapForFrames();
