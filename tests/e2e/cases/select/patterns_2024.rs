//@ edition: 2024
//@ stdout: ref 3
//@ stdout: mut [1, 2, 3]
//@ stdout: &mut
//@ stdout: &mut _
//@ stdout: @ 30
//@ stdout: ref @ 2
//@ stdout: or 4
//@ stdout: or e!
//@ stdout: struct 5 pt
//@ stdout: struct q
//@ stdout: tuple 1 b! 3
//@ stdout: slice 1 4
//@ stdout: second 8
//@ stdout: else
// The patterns of select! branches under edition 2024.

include!("patterns.inc");
