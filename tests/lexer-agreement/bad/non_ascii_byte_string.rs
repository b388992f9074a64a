fn f() { let _ = b"é"; }
