fn f() { let _ = '1a; }
