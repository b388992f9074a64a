fn f() { let _ = 1e; }
