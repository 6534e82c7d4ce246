// A testbench for the DES example: random plaintext on every clock, a fixed key. Your own
// testbench needs only the module name "tb", the design instance "dut" and the VCD file name in
// the macro VCD; the flow defines VCD and CYCLES.
`timescale 1ns/1ps
module tb;
  reg clk = 0;
  reg [1:64] pt = 64'h0123456789ABCDEF, key = 64'h133457799BBCDFF1;
  wire [1:64] ct;
  integer i, seed = 7;
  des dut(.pt(pt), .key(key), .ct(ct), .clk(clk));
  always #5 clk = ~clk;  // 100 MHz
  initial begin
    $dumpfile(`VCD);
    $dumpvars(1, tb.dut);  // the netlist's nets; a deeper dump adds the cell models' insides
    for (i = 0; i < `CYCLES; i = i + 1) begin
      @(negedge clk);
      pt = {$random(seed), $random(seed)};
    end
    $finish;
  end
endmodule
