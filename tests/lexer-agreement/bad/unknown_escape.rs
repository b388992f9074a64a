fn f() { let _ = "\q"; }
